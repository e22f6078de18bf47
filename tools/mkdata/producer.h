// The sample-data generator's registry of producers ("kinds"). Each kind
// writes its part of the sample tree through the Context; register one with
//
//   ORVEX_MKDATA_PRODUCER("name", order, Function);
//
// in a source file of tools/mkdata/ (every .cpp there is linked in).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mkdata {

class Context {
 public:
  Context(std::string out_root, std::string staging_install);

  // <out>/install/ as the program will see it (written via the staging
  // folder while the generator runs).
  const std::string& install_dir() const { return staging_install_; }
  std::string documents_dir() const { return out_root_ + "/documents"; }
  std::string config_dir() const { return out_root_ + "/config"; }
  std::string service_dir() const { return out_root_ + "/service"; }
  const std::string& out_root() const { return out_root_; }

  // Writes a file under install/ and records it in the manifest. `relative`
  // uses '/' separators. False (with a message on stderr) on failure.
  bool WriteInstallFile(const std::string& relative, const std::string& bytes);
  // Writes a file anywhere under the output root (not in the manifest).
  bool WriteFile(const std::string& path, const std::string& bytes);
  bool MakeDirs(const std::string& path);

  const std::vector<std::pair<std::string, uint64_t>>& manifest() const { return manifest_; }

 private:
  std::string out_root_;
  std::string staging_install_;
  std::vector<std::pair<std::string, uint64_t>> manifest_;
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

}  // namespace mkdata

#define ORVEX_MKDATA_CONCAT2(a, b) a##b
#define ORVEX_MKDATA_CONCAT(a, b) ORVEX_MKDATA_CONCAT2(a, b)
#define ORVEX_MKDATA_PRODUCER(kind, order, fn) \
  static ::mkdata::Registrar ORVEX_MKDATA_CONCAT(g_mkdata_registrar_, __LINE__)(kind, order, fn)
