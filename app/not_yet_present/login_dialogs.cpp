// Provisional login dialogs: the id and password dialog answers cancelled
// and the notice dialog shows nothing.
#include "app/not_yet_present/login_dialogs.h"

#include "app/not_yet_present.h"

LoginDialogAnswer RunLoginDialog(const LoginDialogPresets&) {
  NOT_YET_PRESENT("login dialogs");
  return {};
}

void RunNoticeDialog(const std::vector<std::string>&) { NOT_YET_PRESENT("login dialogs"); }
