// Paths of the tree a test binary was built in: its source and build
// folders, the Python interpreter, and the programs and scripts some tests
// start. Each is a constant written by the build (orvex_tree_paths in
// cmake/Orvex.cmake) for the binaries that use it, rather than a macro on
// the compile line, so that a test source compiles the same in every
// checkout and the compiler cache can serve it from another one. A name a
// binary was not given fails at its link, not at run time.
#pragma once

namespace orvex_tree_paths {
extern const char ORVEX_SOURCE_DIR[];
extern const char ORVEX_BINARY_DIR[];
extern const char ORVEX_PYTHON3[];
extern const char ORVEX_SERVICE_SCRIPT[];
extern const char ORVEX_KNOBS_SCRIPT[];
extern const char ORVEX_FAKE_IGD[];
extern const char ORVEX_MSGC_SAMPLE_DIR[];
extern const char ORVEX_MKFONT[];
extern const char ORVEX_SCENES[];
extern const char ORVEX_ONLINE_DRIVER[];
extern const char ORVEX_P2P_PEER[];
extern const char ORVEX_LOSSY_RELAY[];
extern const char ORVEX_INSTANCE_HELPER[];
extern const char BATTLE_HEADLESS[];
}  // namespace orvex_tree_paths

#define ORVEX_SOURCE_DIR (::orvex_tree_paths::ORVEX_SOURCE_DIR)
#define ORVEX_BINARY_DIR (::orvex_tree_paths::ORVEX_BINARY_DIR)
#define ORVEX_PYTHON3 (::orvex_tree_paths::ORVEX_PYTHON3)
#define ORVEX_SERVICE_SCRIPT (::orvex_tree_paths::ORVEX_SERVICE_SCRIPT)
#define ORVEX_KNOBS_SCRIPT (::orvex_tree_paths::ORVEX_KNOBS_SCRIPT)
#define ORVEX_FAKE_IGD (::orvex_tree_paths::ORVEX_FAKE_IGD)
#define ORVEX_MSGC_SAMPLE_DIR (::orvex_tree_paths::ORVEX_MSGC_SAMPLE_DIR)
#define ORVEX_MKFONT (::orvex_tree_paths::ORVEX_MKFONT)
#define ORVEX_SCENES (::orvex_tree_paths::ORVEX_SCENES)
#define ORVEX_ONLINE_DRIVER (::orvex_tree_paths::ORVEX_ONLINE_DRIVER)
#define ORVEX_P2P_PEER (::orvex_tree_paths::ORVEX_P2P_PEER)
#define ORVEX_LOSSY_RELAY (::orvex_tree_paths::ORVEX_LOSSY_RELAY)
#define ORVEX_INSTANCE_HELPER (::orvex_tree_paths::ORVEX_INSTANCE_HELPER)
#define BATTLE_HEADLESS (::orvex_tree_paths::BATTLE_HEADLESS)
