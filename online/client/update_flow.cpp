// The login's update steps: starting the runner on the pending script or
// the next update item, and acting on the runner's events.
#include <cstdio>

#include "data/messages/message_request.h"
#include "foundation/err_log.h"
#include "online/client/online_client.h"
#include "online/client/online_ui.h"
#include "platform/clock.h"

namespace online {
namespace {

// A notice, with the five-digit code when `with_code` is set.
void ShowUpdateNotice(int message_id, int code, bool with_code) {
  MessageRequest request;
  PrepareMessageRequest(&request, message_id);
  char text[16] = "";
  if (with_code) {
    std::snprintf(text, sizeof text, "%05d", code);
    SetMessageStringArg(&request, 0, text);
  }
  const char* message = GetMessageText(&request);
  GetOnlineUi().ShowNotice(message_id, message != nullptr ? message : "", text);
}

void CloseLogAndHardExit() {
  g_err_log.Close();
  GetOnlineUi().HardExit();
}

}  // namespace

void COrvexNet::ClosePatchWindow() {
  if (!m_patch_open) return;
  m_patch_open = false;
  GetOnlineUi().ClosePatchProgress();
}

void OnlineStepDownload() {
  COrvexNet& net = GetOrvexNet();
  if (net.m_document.IsPatchScriptRunning()) {
    g_err_log.Write("update already running\n");
    return;
  }
  std::string script;
  if (!net.m_pending_script.empty()) {
    // Handed over once: a finished script is not run again.
    script = std::move(net.m_pending_script);
    net.m_pending_script.clear();
  } else if (net.m_update_position >= 0 &&
             static_cast<std::size_t>(net.m_update_position) < net.m_update_items.size()) {
    script = net.m_update_items[static_cast<std::size_t>(net.m_update_position)].ps;
  }
  if (script.empty()) {
    // Nothing to run would leave the login waiting for an event that never
    // comes.
    g_err_log.Write("no update script to run\n");
    net.FinishFailed();
    return;
  }
  if (net.m_document.StartUpdateScript(script.c_str()) == 0) {
    ShowUpdateNotice(6134, 0, false);
    CloseLogAndHardExit();
    net.FinishFailed();  // only reached when the end had already begun
  }
}

intptr_t OnRpcPatchEvent(uintptr_t wParam, intptr_t lParam) {
  COrvexNet& net = GetOrvexNet();
  net.m_last_rpc_tick = platform::Clock::NowMs();
  OnlineUi& ui = GetOnlineUi();
  const int code = static_cast<int>(wParam);
  const auto value = static_cast<int32_t>(lParam);
  switch (code) {
    case 9:
      net.m_patch_total = value;
      if (!net.m_patch_open) {
        // A second download of the same script reuses the open window.
        ui.OpenPatchProgress();
        net.m_patch_open = true;
      }
      if (value != 0) ui.SetPatchTotal(value);
      return 0;
    case 10:
      if (net.m_patch_open && value != 0) ui.SetPatchProgress(value);
      if (static_cast<int64_t>(value) == net.m_patch_total) ui.MinimiseMainWindow();
      return 0;
    case 11:
      if (value != 0) return 0;
      net.ClosePatchWindow();
      CloseLogAndHardExit();
      return 0;
    default:
      break;
  }
  // A final event (0-8, or any code above 11). The log says which: a script
  // refused for its words (2) ends the login with no notice of its own.
  char line[128];
  std::snprintf(line, sizeof line, "update script ended: event %d, value %d%s\n", code, static_cast<int>(value),
                code == 2 ? " (an unknown word or a missing argument)" : "");
  g_err_log.Write(line);
  net.ClosePatchWindow();
  int message_id = 0;
  if (code == 4) message_id = 6131;
  if (code == 5 || code == 7) message_id = 6132;
  if (code == 8) message_id = 6133;
  net.m_document.DeletePatchScript();
  if (code == 6) {
    ShowWinInetError(value);
  } else if (message_id != 0) {
    ShowUpdateNotice(message_id, code * 10000 + value, true);
  }
  switch (code) {
    case 0: {
      const bool has_item =
          net.m_update_position >= 0 && static_cast<std::size_t>(net.m_update_position) < net.m_update_items.size();
      const int sub_code = has_item ? net.m_update_items[static_cast<std::size_t>(net.m_update_position)].sc
                                    : net.m_document.GetSubCode();
      if (value != net.m_document.GetInstalledPatchLevel(sub_code)) {
        ShowUpdateNotice(6134, 0, false);
        net.FinishFailed();
        break;
      }
      ++net.m_update_position;
      if (static_cast<std::size_t>(net.m_update_position) < net.m_update_items.size()) {
        net.PostCommand(ID_ONLINE_DOWNLOAD);
        net.FinishSucceeded();
      } else {
        CloseLogAndHardExit();
      }
      break;
    }
    case 1:
      CloseLogAndHardExit();
      break;
    case 2:
      net.FinishFailed();
      break;
    case 3:
      ShowUpdateNotice(6135, 0, false);
      net.FinishFailed();
      break;
    case 4:
      ShowUpdateNotice(6134, 0, false);
      net.FinishFailed();
      break;
    default:
      ShowUpdateNotice(6136, 0, false);
      net.FinishFailed();
      break;
  }
  return 0;
}

}  // namespace online
