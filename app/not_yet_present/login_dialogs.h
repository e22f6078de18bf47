// The login's id and password dialog and its notice dialog.
#pragma once

#include <string>
#include <vector>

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

LoginDialogAnswer RunLoginDialog(const LoginDialogPresets& presets);
// Shows the texts one after another.
void RunNoticeDialog(const std::vector<std::string>& texts);
