#include "tools/msgc/msgc_game.h"

namespace msgc {

bool GameDataSession::Load(const std::string&, std::string*) { return true; }

void GameDataSession::Connect() {}

bool GameDataSession::Bind(MessageRequest*, const std::string& kind, int, int, std::string* error) {
  *error = "record arguments (" + kind + ") need the game data";
  return false;
}

}  // namespace msgc
