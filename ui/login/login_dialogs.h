// The login's two dialogs as the online client's adapter runs them: the id
// and password dialog, and the notice dialog over the service's texts.
//
// Window's thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/login/notice_layout.h"

namespace hvgl {
class IMemoryAllocator;
}

// Both dialogs open at this z.
inline constexpr uint32_t kLoginDialogZ = 0x10000000;

struct LoginDialogPresets {
  std::string id;
  std::string password;
  int focus_field = 0;  // 0 the id, 1 the password
};

struct LoginDialogAnswer {
  int result = -1;  // -1 cancelled
  std::string id;
  std::string password;
};

// Opens the id and password dialog over the presets (cut to 16 and 20
// bytes on a character boundary), puts the focus on the first empty field,
// runs the modal loop and closes it. A null allocator is the system
// allocator.
LoginDialogAnswer RunLoginDialog(const LoginDialogPresets& presets, hvgl::IMemoryAllocator* allocator);
// Shows the texts one after another until the last is confirmed. The tick
// runs once per character laid out (null: none).
void RunNoticeDialog(const std::vector<std::string>& texts, hvgl::IMemoryAllocator* allocator, NoticeTick tick);

// Sees the dialogs open, page and close: "certify open", "certify close",
// "notice page" (with the page's index) and "notice close". For tests; the
// program never sets it. Null removes it.
using LoginDialogTap = std::function<void(const char* event, int value)>;
void SetLoginDialogTapForTesting(LoginDialogTap tap);
void NotifyLoginDialogTap(const char* event, int value);
