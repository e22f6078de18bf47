// The error notices of the online client: message ids by status, network
// error and server result, each with its five-digit code.
#include <cstdio>

#include "data/messages/message_request.h"
#include "foundation/err_log.h"
#include "online/client/online_client.h"
#include "online/client/online_ui.h"
#include "online/rpc/call_object.h"

namespace online {
namespace {

void Show(int message_id, int code, bool with_code) {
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

bool g_exiting = false;

}  // namespace

void ShowStepError(int step) { Show(6156, step * 100 + GetOrvexNet().m_document.state(), true); }

void ShowUnknownRpcError(int code) { Show(6157, code, true); }

void ShowRefusedAnswer() { ShowWinInetError(rpc::kNetInvalidResponse); }

void ShowConnectError(int code) { Show(6168, code, true); }

void ShowWinInetError(int code) {
  int id = 6172;
  if (code == 12002) id = 6169;
  if (code == 12007) id = 6170;
  if (code == 12029) id = 6171;
  Show(id, code, true);
}

void ShowHttpStatusError(int status) {
  int id = 6167;
  switch (status) {
    case 400:
      id = 6164;
      break;
    case 401:
      id = 6159;
      break;
    case 403:
      id = 6160;
      break;
    case 404:
      id = 6165;
      break;
    case 407:
      id = 6161;
      break;
    case 412:
      id = 6166;
      break;
    case 501:
      id = 6162;
      break;
    case 503:
      id = 6163;
      break;
    default:
      break;
  }
  Show(id, status + 20000, true);
}

void ShowServerResultError(int result) {
  if (result == -1015) return Show(5230, 0, false);
  if (result == -1022) return Show(6269, 0, false);
  if (result == -1060) {
    Show(6137, 0, false);
    return Show(6138, 0, false);
  }
  if (result == -1050) return Show(6177, 30000 - result, true);
  if (result >= -1055 && result <= -1051) return Show(6176, 30000 - result, true);
  Show(6158, 30000 - result, true);
}

void ShowRpcFailure(int code) {
  const int last = GetOrvexNet().m_document.LastError();
  if (last != 0) return ShowWinInetError(last);
  if (code < 100 || code > 505) return ShowUnknownRpcError(code);
  ShowHttpStatusError(code);
}

void OnlineFatalExit() {
  // A send the library refuses for a pending connection error (the service
  // went away) ends with that error's notice, which says what happened.
  // The log says why the program ends, for whoever started it.
  const int last = GetOrvexNet().m_document.LastError();
  char line[96];
  if (last != 0) {
    std::snprintf(line, sizeof line, "online: the game service cannot be reached (code %05d); the program ends\n",
                  last);
    g_err_log.Write(line);
    ShowWinInetError(last);
  } else {
    g_err_log.Write("online: the network library refused a call; the program ends\n");
    Show(6173, 0, false);
  }
  if (!g_exiting) {
    g_exiting = true;
    GetOnlineUi().HardExit();
  }
  GetOrvexNet().FinishFailed();
}

}  // namespace online
