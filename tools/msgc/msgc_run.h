// `msgc run`: evaluates one message through the program's message manager
// over an install folder.
#pragma once

#include <string>

namespace msgc {

// Loads the message files of <data>/Msg with the program's manager (pool
// sizes as in the program) and evaluates `id`. `args` binds arguments:
// "person0=12 num0=-1 str1=text" (kinds person, force, district, city,
// army, unit, plan, tech, item by record id; num; str in UTF-8).
bool RunMessage(const std::string& data, int id, const std::string& args, std::string* text, std::string* error);

}  // namespace msgc
