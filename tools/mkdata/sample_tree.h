// The sample tree's layout, as `mkdata --out DIR` writes it:
//
//   DIR/install/    what the program reads (ORVEX_INSTALL_DIR)
//   DIR/service/    the local service's tables, beside install/
//   DIR/battle/     the sample battles' set-up records, beside install/
//   DIR/documents/, DIR/config/   the user folders
//
// The generator and the tools that find the tree's other parts from an
// install folder both take the names from here. Header only: the tools
// that read the tree link nothing of the generator.
#pragma once

#include <filesystem>
#include <string>

namespace mkdata::sample_tree {

inline constexpr const char* kInstall = "install";
inline constexpr const char* kService = "service";
inline constexpr const char* kBattle = "battle";
inline constexpr const char* kDocuments = "documents";
inline constexpr const char* kConfig = "config";

// The tree's root from its install folder, written with or without a
// trailing separator ("DIR/install" and "DIR/install/" both give DIR).
inline std::filesystem::path RootOfInstall(const std::string& install) {
  std::filesystem::path folder = std::filesystem::path(install).lexically_normal();
  if (!folder.has_filename()) folder = folder.parent_path();
  return folder.parent_path();
}

// The service's tables beside the install folder `install`.
inline std::string ServiceFolder(const std::string& install) { return (RootOfInstall(install) / kService).string(); }

// The sample battles' records beside the install folder `install`.
inline std::string BattleFolder(const std::string& install) { return (RootOfInstall(install) / kBattle).string(); }

}  // namespace mkdata::sample_tree
