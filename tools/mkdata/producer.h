// The sample-data generator's registry of producers ("kinds"). Each kind
// writes its part of the sample tree through the Context; register one with
//
//   ORVEX_MKDATA_PRODUCER("name", order, Function);
//
// in a source file of tools/mkdata/ or tools/mkdata/kinds/ (every .cpp
// there is linked into mkdata). Kinds that store resources in the archives
// claim resource ids with Context::ClaimResource; the "resource-archives"
// kind (order 900) writes every claim into the two archives. See
// docs/sample-data.md.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/mkdata/sample_tree.h"

namespace mkdata {

struct ResourceClaim {
  std::string producer;  // the kind that claimed the id
  std::string bytes;     // the resource as the program reads it (before packing)
  bool packed = false;   // stored LZ-packed; unpacks to `bytes`
  bool placeholder = false;
};

class Context {
 public:
  Context(std::string out_root, std::string staging_install);

  // <out>/install/ as the program will see it (written via the staging
  // folder while the generator runs).
  const std::string& install_dir() const { return staging_install_; }
  std::string documents_dir() const { return out_root_ + "/" + sample_tree::kDocuments; }
  std::string config_dir() const { return out_root_ + "/" + sample_tree::kConfig; }
  std::string service_dir() const { return out_root_ + "/" + sample_tree::kService; }
  std::string battle_dir() const { return out_root_ + "/" + sample_tree::kBattle; }
  const std::string& out_root() const { return out_root_; }
  // The --fuzz-seeds folder; empty when none was asked for.
  const std::string& fuzz_seeds_dir() const { return fuzz_seeds_dir_; }
  void set_fuzz_seeds_dir(std::string dir) { fuzz_seeds_dir_ = std::move(dir); }
  // --voices all: the sound kind writes every voice file, not only the
  // default list.
  bool all_voices() const { return all_voices_; }
  void set_all_voices(bool all) { all_voices_ = all; }

  // Writes a file under install/ and records it in the manifest. `relative`
  // uses '/' separators and the exact case the program opens. False (with a
  // message on stderr) on failure.
  bool WriteInstallFile(const std::string& relative, const std::string& bytes);
  // Packs the entries into an LW2 container (tools/mkdata/writers/
  // lw2_packer.h), checks that the program's decoder gives every entry back,
  // and writes it under install/.
  bool WriteInstallLw2(const std::string& relative, const std::vector<std::string>& entries);
  // Writes a file anywhere under the output root (not in the manifest).
  bool WriteFile(const std::string& path, const std::string& bytes);
  bool MakeDirs(const std::string& path);

  // Claims resource id 0..1329 for the running kind. False, naming both
  // kinds on stderr, when the id is claimed already, unless the earlier
  // claim is a placeholder and `replace_placeholder` is set.
  bool ClaimResource(uint32_t id, std::string bytes, bool packed, bool placeholder = false,
                     bool replace_placeholder = false);
  const std::map<uint32_t, ResourceClaim>& resource_claims() const { return claims_; }
  // The claims as the archives hold them (LZ-packed where packed), by id:
  // kept by the resource-archives kind so later kinds need not pack again;
  // empty until it has run.
  const std::map<uint32_t, std::string>& stored_resources() const { return stored_; }
  void set_stored_resources(std::map<uint32_t, std::string> stored) { stored_ = std::move(stored); }

  // The kind running now (set by the driver).
  void set_current_producer(std::string kind) { current_producer_ = std::move(kind); }
  const std::string& current_producer() const { return current_producer_; }

  const std::vector<std::pair<std::string, uint64_t>>& manifest() const { return manifest_; }

 private:
  std::string out_root_;
  std::string staging_install_;
  std::string fuzz_seeds_dir_;
  std::string current_producer_;
  bool all_voices_ = false;
  std::vector<std::pair<std::string, uint64_t>> manifest_;
  std::map<uint32_t, ResourceClaim> claims_;
  std::map<uint32_t, std::string> stored_;
};

using ProducerFn = bool (*)(Context&);

struct Producer {
  const char* kind;
  int order;  // lower runs first
  ProducerFn run;
};

std::vector<Producer>& Producers();

struct Registrar {
  Registrar(const char* kind, int order, ProducerFn fn) { Producers().push_back({kind, order, fn}); }
};

struct RunOptions {
  std::string out;           // --out
  std::string fuzz_seeds;    // --fuzz-seeds, may be empty
  std::string only;          // ",kind,kind," or empty for all
  bool full_screen = false;  // --screen full: preset of a new config/
  int service_port = 48580;  // --service-port: the local game service's HTTP port
  int match_port = 3594;     // --match-port: the local match server's UDP port
  bool preset_only = false;  // --preset-only: settings presets only, no producer
  bool all_voices = false;   // --voices all: every voice file instead of the default list
  // --service-host: the service's and match server's IPv4 address, written
  // over what config/ holds; empty presets 127.0.0.1 where none is set.
  std::string service_host = {};
};

// Runs the producers in order into a staging folder beside DIR/install,
// writes the manifest (path, size and SHA-256 of every file of install/,
// sorted) once the staging folder holds exactly the files the producers
// wrote, each with its size (a run fails, naming the file, when another
// run in the same tree removed, rewrote or added one meanwhile), then swaps
// install/ and manifest.txt in. documents/, config/
// and service/ are kept. On any failure the previous install/ and manifest
// stay as they were. With preset_only no producer runs and only config/ is
// touched: created with every preset when missing, else "HTTPServer" and
// "MatchServerPort" set and the other service values added where missing. Returns the process exit code.
int RunMkdata(const RunOptions& options, std::vector<Producer> producers);

}  // namespace mkdata

#define ORVEX_MKDATA_CONCAT2(a, b) a##b
#define ORVEX_MKDATA_CONCAT(a, b) ORVEX_MKDATA_CONCAT2(a, b)
#define ORVEX_MKDATA_PRODUCER(kind, order, fn) \
  static ::mkdata::Registrar ORVEX_MKDATA_CONCAT(g_mkdata_registrar_, __LINE__)(kind, order, fn)
