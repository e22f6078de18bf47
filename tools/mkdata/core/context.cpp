/*
 * Builds a data tree by running the sorted producers one after another against a shared Context.
 * Install files go through it into a staging folder, and it records each one's path and size;
 * resource claims gather in it by id. Once the last producer is done, the staging folder is
 * listed, hashed and compared with that record, and only then renamed into the install folder's
 * place. The settings presets stand apart from the swap: they are written when a run finds no
 * config folder and one appears, or by a preset-only run, which runs no producer.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <system_error>

#include <openssl/evp.h>

#include "foundation/lw2_codec.h"
#include "foundation/registry.h"
#include "platform/settings_store.h"
#include "tools/mkdata/producer.h"
#include "tools/mkdata/writers/lw2_packer.h"

namespace fs = std::filesystem;

namespace mkdata {

// The list is created on the first call, so code that registers a producer during static
// initialization finds it ready whatever order the source files are initialized in.
std::vector<Producer>& Producers() {
  static std::vector<Producer> producers;
  return producers;
}

Context::Context(std::string out_root, std::string staging_install)
    : out_root_(std::move(out_root)), staging_install_(std::move(staging_install)) {}

// A folder that already exists leaves ec clear and counts as success.
bool Context::MakeDirs(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) {
    std::fprintf(stderr, "mkdata: cannot create %s: %s\n", path.c_str(), ec.message().c_str());
    return false;
  }
  return true;
}

bool Context::WriteFile(const std::string& path, const std::string& bytes) {
  if (!MakeDirs(fs::path(path).parent_path().string())) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write error that shows only then, such as a full disk, is
  // still caught by the test below. A failed open ends up there too.
  out.close();
  if (!out) {
    std::fprintf(stderr, "mkdata: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

// Records the path only after the write succeeded. The record is later matched by exact text
// against the listing of the staging folder, so `relative` must be in plain form: "a/./b" would be
// listed as "a/b" and fail the run. A file put into staging by another route fails it as well.
bool Context::WriteInstallFile(const std::string& relative, const std::string& bytes) {
  if (!WriteFile(staging_install_ + "/" + relative, bytes)) return false;
  manifest_.emplace_back(relative, bytes.size());
  return true;
}

// Nothing reaches the disk until the finished image has been read back entry by entry and compared
// with the input.
bool Context::WriteInstallLw2(const std::string& relative, const std::vector<std::string>& entries) {
  const std::string image = WriteLw2Container(entries);
  const auto* bytes = reinterpret_cast<const uint8_t*>(image.data());
  // The counts must agree before the loop, which reads one record per input entry by index.
  const size_t count = Lw2EntryCount(bytes, image.size());
  if (count != entries.size()) {
    std::fprintf(stderr, "mkdata: %s: %zu LW2 entries read back, %zu written\n", relative.c_str(), count,
                 entries.size());
    return false;
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const Lw2EntryRecord r = ReadLw2EntryRecord(bytes, i);
    std::string out(r.unpacked_size, '\0');
    // The offset is tested first so that the subtraction cannot wrap. With an image of 100 bytes,
    // offset 90 and stored size 20, the second test is 20 <= 10 and the entry is refused.
    bool same = r.data_offset <= image.size() && r.stored_size <= image.size() - r.data_offset;
    // Equal sizes are taken to mean that the entry is stored as it is, so it is copied out instead
    // of unpacked.
    if (same && r.stored_size == r.unpacked_size) {
      out.assign(image, r.data_offset, r.stored_size);
    } else if (same) {
      const Lw2Result result = Lw2Unpack(bytes + r.data_offset, r.stored_size, bytes + 16,
                                         reinterpret_cast<uint8_t*>(out.data()), out.size());
      same = result.status == Lw2Status::kOk && result.produced == out.size();
    }
    if (!same || out != entries[i]) {
      std::fprintf(stderr, "mkdata: %s: LW2 entry %zu does not decode back\n", relative.c_str(), i);
      return false;
    }
  }
  return WriteInstallFile(relative, image);
}

// Takes ids 0 to 1329, each held by one claim at a time.
bool Context::ClaimResource(uint32_t id, std::string bytes, bool packed, bool placeholder, bool replace_placeholder) {
  if (id >= 1330) {
    std::fprintf(stderr, "mkdata: %s claims resource %u, beyond 1329\n", current_producer_.c_str(), id);
    return false;
  }
  auto it = claims_.find(id);
  // Order matters here: a placeholder gives way to a later claim that sets replace_placeholder,
  // but a placeholder that comes after a real claim is refused, as are two real claims for one id.
  if (it != claims_.end() && !(it->second.placeholder && replace_placeholder)) {
    std::fprintf(stderr, "mkdata: resource %u claimed by both %s and %s\n", id, it->second.producer.c_str(),
                 current_producer_.c_str());
    return false;
  }
  claims_[id] = ResourceClaim{current_producer_, std::move(bytes), packed, placeholder};
  return true;
}

namespace {

// The high half of each byte comes first, so 0x3A becomes "3a", and the 32 bytes of the digest
// give 64 characters.
std::string Sha256Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 15]);
  }
  return hex;
}

// Opens at the end to learn the size, then reads from the start. A file that cannot be opened
// comes back as an empty string.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
  std::string bytes(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Cut to what was really read, so a file that shrank after its size was taken is not padded with
  // zero bytes.
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

// The manifest of everything under `dir`, sorted by path, and the size of
// each file as read for it.
bool BuildManifest(const std::string& dir, std::string* manifest, std::map<std::string, uint64_t>* sizes) {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file()) files.push_back(fs::relative(it->path(), dir).generic_string());
  }
  if (ec) {
    std::fprintf(stderr, "mkdata: cannot list %s: %s\n", dir.c_str(), ec.message().c_str());
    return false;
  }
  // Directory order is unspecified; sorting gives the same tree the same manifest.
  std::sort(files.begin(), files.end());
  manifest->clear();
  sizes->clear();
  for (const std::string& f : files) {
    // Size and hash come from one read, so they agree with each other even if the file changes
    // meanwhile.
    const std::string bytes = ReadWhole(dir + "/" + f);
    *manifest += f + "\t" + std::to_string(bytes.size()) + "\t" + Sha256Hex(bytes) + "\n";
    (*sizes)[f] = bytes.size();
  }
  return true;
}

// The manifest lists exactly the files this run wrote, each with the size
// it was written with. Another run in the same tree shares the staging
// folder: it empties it when it starts and writes its own files there, so
// files can go, change or come while this run goes on. False, naming the
// first such file.
bool ListsWhatWasWritten(const std::vector<std::pair<std::string, uint64_t>>& written,
                         const std::map<std::string, uint64_t>& listed, const std::string& dir) {
  std::map<std::string, uint64_t> expected;
  for (const auto& [path, size] : written) expected[path] = size;  // a file written again: its last size
  const auto complain = [&](const std::string& path, const std::string& what) {
    std::fprintf(stderr, "mkdata: %s/%s %s before the manifest was written; is another build writing this tree?\n",
                 dir.c_str(), path.c_str(), what.c_str());
    return false;
  };
  for (const auto& [path, size] : expected) {
    const auto it = listed.find(path);
    if (it == listed.end()) return complain(path, "(" + std::to_string(size) + " bytes written) was gone");
    if (it->second != size) {
      return complain(path,
                      "held " + std::to_string(it->second) + " bytes, not the " + std::to_string(size) + " written,");
    }
  }
  // All expected paths were found above, so whatever is left over here is a file this run did not
  // record.
  for (const auto& [path, size] : listed) {
    if (expected.count(path) == 0) return complain(path, "was not written by this run but was there");
  }
  return true;
}

}  // namespace

namespace {

// The display switches of a new tree, through the program's own store.
bool PresetScreenSettings(const std::string& config_dir, bool full_screen) {
  platform::SettingsStore store(platform::RegistryStorePathIn(config_dir));
  // Each step runs only while err is 0, so the first failure stops the rest and is the one
  // reported.
  int err = store.CreateFolder();
  if (!err) err = store.WriteDword(kSettingsKeyPath, "ScreenMode", full_screen ? 1 : 0);
  if (!err) err = store.WriteDword(kSettingsKeyPath, "WindowSizeX", 1280);
  if (!err) err = store.WriteDword(kSettingsKeyPath, "WindowSizeY", 720);
  if (err) {
    std::fprintf(stderr, "mkdata: cannot preset %s: %s\n", store.path().c_str(), std::strerror(err));
    return false;
  }
  return true;
}

// The local game service's settings. `only_missing` keeps every value that
// is already there except the two ports and a given host.
bool PresetServiceSettings(const std::string& config_dir, const RunOptions& options, bool only_missing) {
  platform::SettingsStore store(platform::RegistryStorePathIn(config_dir));
  const std::string configs = std::string(kSettingsKeyPath) + "\\Configs";
  const std::string levels = std::string(kSettingsKeyPath) + "\\PL";
  platform::SettingsDocument doc;
  int err = store.CreateFolder();
  // Loaded once, before any write, so the checks below see the values as they were before this
  // call.
  if (!err && only_missing) err = store.Load(&doc);
  // A value of either type counts as present, so one stored as a string is not replaced by a
  // dword. Without only_missing everything counts as missing and doc is not consulted.
  const auto missing = [&](const std::string& section, const char* name) {
    uint32_t dword = 0;
    std::string text;
    return !only_missing || (!doc.ReadDword(section, name, &dword) && !doc.ReadString(section, name, &text));
  };
  if (!err) err = store.WriteDword(configs, "HTTPServer", static_cast<uint32_t>(options.service_port));
  if (!err) err = store.WriteDword(configs, "MatchServerPort", static_cast<uint32_t>(options.match_port));
  const bool host_given = !options.service_host.empty();
  const std::string host = host_given ? options.service_host : "127.0.0.1";
  // A given host overwrites both names. Without one, an existing ServiceHost is kept while an
  // absent MatchServerHost still gets the loopback default.
  for (const char* name : {"ServiceHost", "MatchServerHost"}) {
    if (!err && (host_given || missing(configs, name))) err = store.WriteString(configs, name, host);
  }
  if (!err && missing(configs, "UseProxy")) err = store.WriteDword(configs, "UseProxy", 1);
  if (!err && missing(levels, "0")) err = store.WriteDword(levels, "0", 1);
  if (err) {
    std::fprintf(stderr, "mkdata: cannot preset %s: %s\n", store.path().c_str(), std::strerror(err));
    return false;
  }
  return true;
}

// An existing config folder only has its gaps filled and keeps its screen settings; a new one gets
// both presets.
int PresetOnly(const RunOptions& options) {
  std::error_code ec;
  const std::string config_dir = fs::absolute(options.out).lexically_normal().string() + "/config";
  const bool had_config = fs::exists(config_dir);
  if (!had_config) {
    if (!PresetScreenSettings(config_dir, options.full_screen) || !PresetServiceSettings(config_dir, options, false)) {
      // A half-written folder would look like an existing one to the next run, which would then
      // skip the screen settings.
      fs::remove_all(config_dir, ec);
      return 1;
    }
    return 0;
  }
  return PresetServiceSettings(config_dir, options, true) ? 0 : 1;
}

}  // namespace

int RunMkdata(const RunOptions& options, std::vector<Producer> producers) {
  if (options.preset_only) return PresetOnly(options);
  // Producers of one order run by kind name, so the tree never depends on
  // the order in which the linker placed their registrars.
  std::stable_sort(producers.begin(), producers.end(), [](const Producer& a, const Producer& b) {
    // Compared as text, not as pointers: at order 10, chunk-container runs before save-stream, and
    // that before settings-file.
    return a.order != b.order ? a.order < b.order : std::string_view(a.kind) < std::string_view(b.kind);
  });
  std::error_code ec;
  fs::create_directories(options.out, ec);
  std::string out = fs::absolute(options.out).lexically_normal().string();
  // Normalizing keeps a trailing slash, which would double up in the paths joined below.
  if (!out.empty() && out.back() == '/') out.pop_back();
  const std::string install = out + "/" + sample_tree::kInstall;
  const std::string staging = install + ".staging";
  // Leftovers of an earlier run would be listed without having been written and fail the check at
  // the end.
  fs::remove_all(staging, ec);
  fs::create_directories(staging, ec);
  if (ec) {
    std::fprintf(stderr, "mkdata: cannot create %s: %s\n", staging.c_str(), ec.message().c_str());
    return 1;
  }
  Context ctx(out, staging);
  // Must be asked before the producers run, since one of them may create the folder.
  const bool had_config = fs::exists(ctx.config_dir());
  ctx.set_all_voices(options.all_voices);
  if (!options.fuzz_seeds.empty()) ctx.set_fuzz_seeds_dir(fs::absolute(options.fuzz_seeds).lexically_normal().string());
  for (const Producer& p : producers) {
    // `only` needs a comma at both ends: ",save-stream,chunk-container," selects those two, while
    // a bare "save-stream" matches nothing. The commas also keep a kind from matching inside a
    // longer name. An empty list runs all producers.
    if (!options.only.empty() && options.only.find("," + std::string(p.kind) + ",") == std::string::npos) continue;
    ctx.set_current_producer(p.kind);
    if (!p.run(ctx)) {
      std::fprintf(stderr, "mkdata: producer %s failed\n", p.kind);
      fs::remove_all(staging, ec);
      return 1;
    }
  }
  if (!had_config && fs::exists(ctx.config_dir()) &&
      (!PresetScreenSettings(ctx.config_dir(), options.full_screen) ||
       !PresetServiceSettings(ctx.config_dir(), options, false))) {
    // Created by this run: gone again, so the next run presets it.
    fs::remove_all(ctx.config_dir(), ec);
    fs::remove_all(staging, ec);
    return 1;
  }
  std::string manifest;
  std::map<std::string, uint64_t> listed;
  // The manifest is written beside the install folder, not in staging, so it does not list itself.
  // It keeps a temporary name until the folders are swapped.
  if (!BuildManifest(staging, &manifest, &listed) || !ListsWhatWasWritten(ctx.manifest(), listed, staging) ||
      !ctx.WriteFile(out + "/manifest.txt.tmp", manifest)) {
    fs::remove_all(staging, ec);
    return 1;
  }
  // Swap the new install folder in; the user folders stay as they are.
  const std::string old = install + ".old";
  fs::remove_all(old, ec);
  // A folder cannot be renamed onto one that has files in it, so the present install is moved
  // aside first.
  if (fs::exists(install)) fs::rename(install, old, ec);
  fs::rename(staging, install, ec);
  if (ec) {
    std::fprintf(stderr, "mkdata: cannot move the install folder into place: %s\n", ec.message().c_str());
    return 1;
  }
  fs::rename(out + "/manifest.txt.tmp", out + "/manifest.txt", ec);
  fs::remove_all(old, ec);
  return ec ? 1 : 0;
}

}  // namespace mkdata
