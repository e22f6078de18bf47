#include "graphics/display/keys.h"

#include "platform/message_pump.h"
#include "platform/win_constants.h"

namespace {

bool ModifierHeld(int vk) { return (static_cast<uint16_t>(platform::GetKeyState(vk)) & 0xFF00) != 0; }

}  // namespace

int16_t IsKeyDown(int key_spec) {
  if ((key_spec & kKeyNeedsShift) && !ModifierHeld(platform::VK_SHIFT)) return 0;
  if ((key_spec & kKeyNeedsCtrl) && !ModifierHeld(platform::VK_CONTROL)) return 0;
  if ((key_spec & kKeyNeedsAlt) && !ModifierHeld(platform::VK_MENU)) return 0;
  return platform::GetAsyncKeyState(key_spec & 0xFF);
}
