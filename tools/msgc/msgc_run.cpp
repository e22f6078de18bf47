#include "tools/msgc/msgc_run.h"

#include <cstdlib>
#include <memory>
#include <sstream>

#include "data/messages/message_manager.h"
#include "foundation/hvgl/file_system.h"
#include "foundation/hvgl/memory_pools.h"
#include "platform/cp932.h"
#include "platform/native_path.h"
#include "tools/common/tool_session.h"
#include "tools/msgc/msgc_game.h"

namespace msgc {
namespace {

// The program's file system over the current folder and the message pool,
// for as long as the command runs.
class Session {
 public:
  bool Start() { return session_.Start(); }
  ~Session() { DestroyMessageManager(); }

 private:
  tools::ToolSession session_{g_memory_pool15, kMemoryPoolSizes[14]};
};

}  // namespace

bool RunMessage(const std::string& data, int id, const std::string& args, std::string* text, std::string* error) {
  std::string folder = data;
  if (folder.empty() || folder.back() != '/') folder += '/';
  setenv("ORVEX_INSTALL_DIR", folder.c_str(), 1);
  Session session;
  if (!session.Start()) {
    *error = "cannot set up the file system";
    return false;
  }
  GameDataSession game;
  if (!game.Load(folder, error)) return false;
  COrvexMessageManager* manager = CreateMessageManager();
  if (!manager) {
    *error = "no message file loads from " + folder + "Msg";
    return false;
  }
  game.Connect();
  MessageRequest request;
  PrepareMessageRequest(&request, id);
  std::istringstream in(args);
  std::string word;
  while (in >> word) {
    const size_t eq = word.find('=');
    if (eq == std::string::npos || eq < 4) {
      *error = "argument '" + word + "': kind<slot>=value";
      return false;
    }
    const std::string kind = word.substr(0, eq - 1);
    const char slot_char = word[eq - 1];
    const std::string value = word.substr(eq + 1);
    if (slot_char < '0' || slot_char > '8') {
      *error = "argument '" + word + "': slot 0..8";
      return false;
    }
    const int slot = slot_char - '0';
    if (kind == "num") {
      SetMessageNumberArgAt(&request, slot, static_cast<int32_t>(std::strtoll(value.c_str(), nullptr, 10)));
    } else if (kind == "str") {
      SetMessageStringArg(&request, slot, platform::Utf8ToCp932(value).c_str());
    } else if (!game.Bind(&request, kind, slot, std::atoi(value.c_str()), error)) {
      return false;
    }
  }
  *text = GetMessageText(&request);
  return true;
}

}  // namespace msgc
