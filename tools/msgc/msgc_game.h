// The game data behind `msgc run`: the sample scenario of the install
// folder, record arguments by id, and the tables the manager prints fields
// through.
#pragma once

#include <string>

#include "data/messages/message_request.h"

namespace msgc {

class GameDataSession {
 public:
  // Loads the scenario of the install folder when there is one.
  bool Load(const std::string& install_folder, std::string* error);
  // Gives the message manager its field tables and the biography hook.
  void Connect();
  // Binds record `id` of `kind` (person, force, district, city, army, unit,
  // plan, tech, item) to `slot`.
  bool Bind(MessageRequest* request, const std::string& kind, int slot, int id, std::string* error);
};

}  // namespace msgc
