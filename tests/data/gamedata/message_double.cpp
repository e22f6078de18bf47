// The message window as the game data tests see it: records each text.
#include "data/gamedata/message_service.h"
#include "tests/data/gamedata/gamedata_test_support.h"

namespace orvex::test {
std::vector<std::string>& ShownMessages() {
  static std::vector<std::string> shown;
  return shown;
}
}  // namespace orvex::test

void ShowMessageAndWait(const char* text, const void* /*position*/, int wait, int time_ms) {
  orvex::test::ShownMessages().push_back(std::string(text) + "|wait=" + std::to_string(wait) +
                                         "|time=" + std::to_string(time_ms));
}
