// msgc: compiles message sources into the program's message files and
// looks into them.
//
//   msgc compile SRC... -o DIR [--stored]   one OVXMSG<nn>.OVX per file index
//   msgc dump FILE                          the file in source notation
//   msgc run --data DIR ID [--args "..."]   the text of one message, as the
//                                           program makes it, in UTF-8
//   msgc coverage FILE...                   the token kinds the files use
//
// Exit status 0, 1 when a source or file is refused, 2 for wrong arguments
// or an input that cannot be read (a folder, a FIFO, an unreadable or short
// file).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tools/msgc/msgc.h"
#include "tools/common/whole_file.h"
#include "tools/msgc/msgc_run.h"

namespace {

constexpr char kUsage[] =
    "usage: msgc compile SRC... -o DIR [--stored]\n"
    "       msgc dump FILE\n"
    "       msgc run --data DIR ID [--args \"person0=12 num0=-1 str1=text\"]\n"
    "       msgc coverage FILE...\n";

// Returns 2, the status for wrong arguments, so a command can refuse its arguments with `return
// Usage();`.
int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// Reads an input; false after saying why on standard error.
bool ReadFile(const std::string& path, std::string* out) {
  // The helper only fills in the reason; the path and the tool's name are added here, so callers
  // just return the exit status.
  std::string error;
  if (tools::ReadWholeFile(path, out, &error)) return true;
  std::fprintf(stderr, "msgc: %s: %s\n", path.c_str(), error.c_str());
  return false;
}

// Replaces a file that is already there. When the open fails, the stream is in its failed state,
// the write does nothing and the result is false.
bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Works in stages: arguments, then all sources, then one compile over all of them, then the
// output. Nothing is created on disk until every source has been read and compiled.
int CompileCommand(int argc, char** argv) {
  std::vector<std::string> inputs;
  std::string out_dir;
  bool stored = false;
  // argv[1] is the command's name, so the arguments proper start at 2.
  for (int i = 2; i < argc; ++i) {
    // An `-o` in last place has no folder after it; it fails this test, falls to the '-' branch
    // below and ends in the usage text.
    if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      out_dir = argv[++i];
    } else if (std::strcmp(argv[i], "--stored") == 0) {
      stored = true;
    } else if (argv[i][0] == '-') {
      return Usage();
    } else {
      inputs.push_back(argv[i]);
    }
  }
  if (inputs.empty() || out_dir.empty()) return Usage();
  std::vector<msgc::Source> sources;
  for (const std::string& path : inputs) {
    msgc::Source s;
    s.name = path;
    if (!ReadFile(path, &s.text)) return tools::kUnreadableExitCode;
    sources.push_back(std::move(s));
  }
  const msgc::CompileOutput result = msgc::Compile(sources);
  // Diagnostics go out before the result is looked at, so a refused compile shows all that were
  // collected and not just the first.
  for (const msgc::Diagnostic& d : result.errors) std::fprintf(stderr, "%s\n", d.ToString().c_str());
  if (!result.ok) return 1;
  std::error_code ec;
  // The error code form does not throw, and its result is not looked at: if the folder is missing
  // afterwards, WriteFile fails on the first file and reports it.
  std::filesystem::create_directories(out_dir, ec);
  size_t total = 0;
  // The map gives the files in rising index order. A failure part way returns at once and leaves
  // the files written before it in place.
  for (const auto& [index, unpacked] : result.files) {
    std::string image, error;
    const std::string name = msgc::MessageFileName(index);
    if (!msgc::WriteMessageFile(unpacked, stored, &image, &error)) {
      std::fprintf(stderr, "msgc: %s: %s\n", name.c_str(), error.c_str());
      return 1;
    }
    if (!WriteFile(out_dir + "/" + name, image)) {
      std::fprintf(stderr, "msgc: cannot write %s/%s\n", out_dir.c_str(), name.c_str());
      return 1;
    }
    // Counts the unpacked bytes, not the container's, because the warning below is about what the
    // files take up once loaded.
    total += unpacked.size();
  }
  std::printf("msgc: %zu file(s), %zu bytes unpacked\n", result.files.size(), total);
  // The limit applies to the sum over the files of this run, and passing it is only a warning: the
  // files are already written and the status stays 0.
  if (total > msgc::kUnpackedWarnSize) {
    std::fprintf(stderr,
                 "msgc: warning: %zu bytes unpacked; the message pool (2 MiB) also holds the 512 KiB read buffer "
                 "and a container copy while loading\n",
                 total);
  }
  return 0;
}

// 0, or the exit status after saying why on standard error.
int LoadUnpacked(const std::string& path, std::string* unpacked) {
  std::string image, error;
  if (!ReadFile(path, &image)) return tools::kUnreadableExitCode;
  if (!msgc::UnpackMessageFile(image, unpacked, &error)) {
    std::fprintf(stderr, "msgc: %s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  return 0;
}

int DumpCommand(int argc, char** argv) {
  if (argc != 3) return Usage();
  std::string unpacked;
  // Status 0 is false here, so the return is taken only on failure and passes on 1 or the
  // unreadable status as it is.
  if (int status = LoadUnpacked(argv[2], &unpacked)) return status;
  // The file itself does not hold its index, so it has to come from the name. A name of another
  // form gives -1 and the file is dumped as index 0.
  int index = msgc::MessageFileIndexFromName(argv[2]);
  if (index < 0) index = 0;
  std::fputs(msgc::Dump(unpacked, index).c_str(), stdout);
  return 0;
}

// Joins the token kinds of the given files into one set and checks it against the full list. A
// kind counts as seen when at least one file has it; missing kinds are reported but do not change
// the exit status.
int CoverageCommand(int argc, char** argv) {
  if (argc < 3) return Usage();
  std::set<std::string> kinds;
  for (int i = 2; i < argc; ++i) {
    std::string unpacked;
    // The first file that does not load ends the command before any of the list is printed.
    if (int status = LoadUnpacked(argv[i], &unpacked)) return status;
    const std::set<std::string> found = msgc::CoverageOf(unpacked);
    kinds.insert(found.begin(), found.end());
  }
  int missing = 0;
  for (const std::string& k : msgc::AllTokenKinds()) {
    const bool seen = kinds.count(k) != 0;
    // Adds 1 for a kind not seen and 0 otherwise.
    missing += !seen;
    std::printf("%s %s\n", seen ? "yes" : " no", k.c_str());
  }
  std::printf("%d of %zu token kinds missing\n", missing, msgc::AllTokenKinds().size());
  return 0;
}

int RunCommand(int argc, char** argv) {
  std::string data, args;
  const char* id_text = nullptr;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc) {
      data = argv[++i];
    } else if (std::strcmp(argv[i], "--args") == 0 && i + 1 < argc) {
      args = argv[++i];
    } else if (!id_text) {
      id_text = argv[i];
    } else {
      return Usage();
    }
  }
  if (data.empty() || !id_text) return Usage();
  char* end = nullptr;
  const long id = std::strtol(id_text, &end, 10);
  // `*end` refuses text after the digits, such as "12x". The range check comes before the cast to
  // int, so the cast cannot change the value; -1 is the one negative id let through.
  if (*end || id < -1 || id > 0x7FFFFFFF) return Usage();
  std::string text, error;
  if (!msgc::RunMessage(data, static_cast<int>(id), args, &text, &error)) {
    std::fprintf(stderr, "msgc: %s\n", error.c_str());
    return 1;
  }
  // The message text is CP932, so it is turned into printable UTF-8 before it reaches the
  // terminal.
  std::printf("%s\n", msgc::RenderText(text).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  if (command == "compile") return CompileCommand(argc, argv);
  if (command == "dump") return DumpCommand(argc, argv);
  if (command == "coverage") return CoverageCommand(argc, argv);
  if (command == "run") return RunCommand(argc, argv);
  return Usage();
}
