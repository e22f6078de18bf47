/*
 * Keeps the installed UI in an atomic pointer and falls back to a built-in null UI, which still
 * pumps frames and can end the process.
 */
#include "online/client/online_ui.h"

#include <atomic>
#include <cstdlib>

#include "foundation/err_log.h"
#include "foundation/file_wait.h"

namespace online {
namespace {
NullOnlineUi g_null_ui;
std::atomic<OnlineUi*> g_ui{nullptr};
}  // namespace

void NullOnlineUi::PumpLoadingIndicator() { CallFramePumpHook(); }
void NullOnlineUi::StepConnectAnime() { CallFramePumpHook(); }
void NullOnlineUi::HardExit() { CloseLogAndExit(); }

void SetOnlineUi(OnlineUi* ui) { g_ui.store(ui, std::memory_order_release); }

OnlineUi& GetOnlineUi() {
  OnlineUi* ui = g_ui.load(std::memory_order_acquire);
  return ui != nullptr ? *ui : g_null_ui;
}

void CloseLogAndExit() {
  g_err_log.Write("Close\n");  // nothing is written when the log is not open
  g_err_log.Close();
  // _Exit runs no destructors or atexit handlers, so the log is closed by hand first.
  std::_Exit(1);
}

}  // namespace online
