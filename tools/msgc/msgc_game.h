// The game data behind `msgc run`: the tuning constants and scenario 0 of
// the install folder, record arguments by id, and the tables the manager
// prints fields through.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "data/messages/message_request.h"

namespace msgc {

class GameDataSession {
 public:
  GameDataSession() = default;
  ~GameDataSession();
  GameDataSession(const GameDataSession&) = delete;
  GameDataSession& operator=(const GameDataSession&) = delete;

  // Loads the tuning constants and scenario 0 of the install folder (with
  // its trailing '/') through the program's file layer, which must be set
  // up. A folder without Scenario/Scenario0.dat has no game data (record
  // arguments are then refused); a scenario that does not load is an
  // error.
  bool Load(const std::string& install_folder, std::string* error);
  bool loaded() const { return loaded_; }
  // Gives the message manager its field tables and the game data its
  // biography hook, as start-up does.
  void Connect();
  // Binds record `id` of `kind` (person, force, district, city, army, unit,
  // plan, tech, item) to `slot`; false with a message for an unknown kind
  // or a record the scenario does not hold.
  bool Bind(MessageRequest* request, const std::string& kind, int slot, int id, std::string* error);

 private:
  std::unique_ptr<unsigned char[]> pool_memory_;
  bool pool_attached_ = false;
  bool loaded_ = false;
};

}  // namespace msgc
