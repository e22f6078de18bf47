/*
 * Builds the spoken form of a name: nine bytes pass whole, ten or more are cut first, and both get
 * the suffix.
 */
#include "battle/presentation/steps/advice_name.h"

#include "foundation/sjis_string.h"
#include "platform/sj.h"

namespace battle {

std::string FormatAdviceName(const std::string& player) {
  std::string name = player;
  if (name.size() >= 10) {
    char cut[16] = {};
    CopySjisStringBounded(player.c_str(), cut, nullptr, 9);
    name = std::string(cut) + "…"_sj;
  }
  return name + "殿"_sj;
}

}  // namespace battle
