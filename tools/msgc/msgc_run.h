// `msgc run`: evaluates messages through the program's message manager
// over an install folder, with the folder's game data behind record
// arguments.
#pragma once

#include <memory>
#include <string>

namespace msgc {

// One install folder made ready as start-up makes it: the program's file
// layer, the message pool (pool sizes as in the program), the tuning
// constants and scenario 0 when the folder has them, the message manager
// with its field tables and the biography hook. One session at a time.
class RunSession {
 public:
  RunSession();
  ~RunSession();
  RunSession(const RunSession&) = delete;
  RunSession& operator=(const RunSession&) = delete;

  // Sets ORVEX_INSTALL_DIR to `data` and loads it; false with a message.
  bool Start(const std::string& data, std::string* error);
  // The CP932 text of message `id`. `args` binds arguments: "person0=12
  // num0=-1 str1=text" (kinds person, force, district, city, army, unit,
  // plan, tech, item by record id; num a 32-bit number; str a UTF-8 text
  // without blanks). False with a message for a malformed argument.
  bool Run(int id, const std::string& args, std::string* text, std::string* error);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// One session, one message.
bool RunMessage(const std::string& data, int id, const std::string& args, std::string* text, std::string* error);

}  // namespace msgc
