// What the battle tools (battle_headless, orvex-battle-demo) share: the
// install tree a battle reads, set up for as long as a command runs, and a
// battle script with its setup record.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "battle/headless/runner.h"
#include "battle/setup.h"
#include "foundation/hvgl/memory_pools.h"
#include "tools/common/tool_session.h"
#include "foundation/hvgl/system.h"

namespace battle_tools {

// The bound of a script or a facts file: a page of text.
inline constexpr std::size_t kScriptLimit = 1u << 20;

// Reads a whole regular file of at most `limit` bytes. A FIFO, a device or
// a folder is refused without blocking, and so is a file above the limit;
// false with the reason in *error ("PATH: ...").
bool ReadFile(const std::string& path, std::size_t limit, std::string* out, std::string* error);

// Whether `path` names nothing at all (a candidate location to pass over).
bool Missing(const std::string& path);

// The install tree: the sample tree of the build tree the tool was built
// in, else $ORVEX_SAMPLE_DIR/install; empty when there is neither.
std::string DefaultInstall();

// The program's system object, file system and pools, the game data (the
// tuning constants and scenario 0) and the resource archives of an install
// tree, for as long as the command runs. `tool` names the tool in the
// messages.
class InstallSession {
 public:
  explicit InstallSession(const char* tool) : tool_(tool) {}
  ~InstallSession();
  InstallSession(const InstallSession&) = delete;
  InstallSession& operator=(const InstallSession&) = delete;

  // `over_runtime`: the drawing runtime is up already (graphics_bringup),
  // with the system object, the file system and the resource archives;
  // the session adds the game data's pool and the game data only.
  bool Start(std::string install, bool over_runtime = false);

  // The folder of the sample battle records (<sample>/battle/).
  std::string SampleBattleFolder() const;
  // The folder of the service tables (<sample>/service/).
  std::string SampleServiceFolder() const;
  const char* tool() const { return tool_; }

 private:
  const char* tool_;
  std::string install_;
  void* system_block_ = nullptr;
  // The system the session made (its own) or took a reference to (a
  // system the process had already); given back at the end.
  hvgl::CDX9System* system_ = nullptr;
  bool own_system_ = false;
  std::unique_ptr<tools::ToolSession> files_;
  std::unique_ptr<unsigned char[]> pool_memory_;
  bool pool5_ = false;
  std::unique_ptr<unsigned char[]> pool15_memory_;
  bool pool15_ = false;
  bool data_loaded_ = false;
  bool archives_ = false;
};

// A script and its record (beside the script, else in the sample tree's
// battle folder); false with the fault printed.
bool LoadScript(const std::string& path, const InstallSession& session, battle::headless::Script* script,
                battle::BtlSetup* setup);

}  // namespace battle_tools
