// The message files: the sample sources of tools/msgc/sample compiled with
// the message compiler into install/Msg, and with --fuzz-seeds the seeds of
// the fuzz_messages target.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/mkdata/kinds/message_sources.h"
#include "tools/mkdata/producer.h"
#include "tools/msgc/msgc.h"

namespace {

namespace fs = std::filesystem;

// Appends the sample folder's .msg files to *out, sorted by path. Nothing is appended when the
// folder cannot be listed; an empty folder still succeeds.
bool ReadSources(std::vector<msgc::Source>* out) {
  std::vector<fs::path> paths;
  std::error_code ec;  // a missing folder ends the listing
  for (const auto& e : fs::directory_iterator(ORVEX_MSGC_SAMPLE_DIR, ec)) {
    if (e.path().extension() == ".msg") paths.push_back(e.path());
  }
  if (ec) {
    std::fprintf(stderr, "messages: cannot list %s\n", ORVEX_MSGC_SAMPLE_DIR);
    return false;
  }
  // Directory order is unspecified, so sorting gives the compiler the same input order on each
  // run.
  std::sort(paths.begin(), paths.end());
  for (const fs::path& p : paths) {
    // Binary mode hands the compiler the file's bytes without newline translation.
    std::ifstream in(p, std::ios::binary);
    msgc::Source s;
    s.name = p.filename().string();
    s.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    out->push_back(std::move(s));
  }
  return true;
}

bool WriteMessages(mkdata::Context& ctx) {
  std::vector<msgc::Source> sources;
  if (!ReadSources(&sources)) return false;
  std::string generate_error;
  if (!mkdata::GeneratedMessageSources(&sources, &generate_error)) {
    std::fprintf(stderr, "messages: %s\n", generate_error.c_str());
    return false;
  }
  const msgc::CompileOutput out = msgc::Compile(sources);
  // Every diagnostic is printed before ok is tested, so a failed compile shows them all at once.
  for (const msgc::Diagnostic& d : out.errors) std::fprintf(stderr, "messages: %s\n", d.ToString().c_str());
  if (!out.ok) return false;
  std::vector<std::string> images;
  for (const auto& [index, unpacked] : out.files) {
    std::string image, error;
    if (!msgc::WriteMessageFile(unpacked, false, &image, &error)) {
      std::fprintf(stderr, "messages: %s: %s\n", msgc::MessageFileName(index).c_str(), error.c_str());
      return false;
    }
    if (!ctx.WriteInstallFile("Msg/" + msgc::MessageFileName(index), image)) return false;
    images.push_back(image);
  }
  if (ctx.fuzz_seeds_dir().empty()) return true;
  // Seeds: mode byte, then the input (fuzz_messages).
  const std::string dir = ctx.fuzz_seeds_dir() + "/fuzz_messages";
  std::error_code ec;
  fs::remove_all(dir, ec);
  int n = 0;
  // The number runs on across the loops below and keeps the wrap seeds, which share one label,
  // apart. The label is joined outside the small buffer, so its length does not matter there.
  // Input is cut to 65536 bytes, plus the mode byte.
  auto add = [&](char mode, const std::string& label, const std::string& bytes) {
    char name[32];
    std::snprintf(name, sizeof(name), "%03d-", n++);
    return ctx.WriteFile(dir + "/" + name + label, std::string(1, mode) + bytes.substr(0, 64 * 1024));
  };
  bool ok = true;
  for (const auto& [index, unpacked] : out.files) {
    std::string image, error;
    // Files above 61440 bytes give neither seed, so the cut in add never shortens an unpacked one.
    if (unpacked.size() > 60 * 1024) continue;
    msgc::WriteMessageFile(unpacked, false, &image, &error);
    // Once a write fails, ok stays false and the short circuit skips the remaining writes while
    // the loops run out.
    ok = ok && add('\0', "image-" + std::to_string(index), image);
    ok = ok && add('\1', "unpacked-" + std::to_string(index), unpacked);
  }
  for (const msgc::Source& s : sources) {
    if (s.text.size() <= 60 * 1024) ok = ok && add('\3', "source-" + s.name, s.text);
  }
  const std::string wrap_texts[] = {
      std::string("\x80") + std::string(120, 'a') + "\n" + std::string(60, 'b'),
      std::string("\xFF") + "\x1B[2x" + std::string(80, 'c') + "\x1C[\x1CI12345678" + std::string(70, 'd') + "\x1C]",
      std::string("\x40") + "\x82\xA0\x82\xA2\x81\x75\x81\x42\xB6\xDE\x1B[h\x83\x41",
  };
  for (const std::string& t : wrap_texts) ok = ok && add('\2', "wrap", t);

  // Seeds of fuzz_link_text: two setting bytes (scroll lines, hit-test
  // seed), then a help page.
  const std::string link_dir = ctx.fuzz_seeds_dir() + "/fuzz_link_text";
  fs::remove_all(link_dir, ec);
  int page = 0;
  for (const std::string& text : mkdata::HelpPageSamples(10)) {
    char name[32];
    std::snprintf(name, sizeof(name), "%03d-help-page", page);
    // Page 4 gives the bytes 1 and 68. The second reaches 153 at page 9, so ten pages fit a byte
    // without wrapping.
    const char head[2] = {static_cast<char>(page % 3), static_cast<char>(page * 17)};
    // The explicit length matters: page 0's head is two zero bytes, which would end a C string at
    // once.
    ok = ok && ctx.WriteFile(link_dir + "/" + name, std::string(head, 2) + text);
    ++page;
  }
  return ok;
}

}  // namespace

ORVEX_MKDATA_PRODUCER("messages", 500, WriteMessages);
