// The online service client and the peer-to-peer connection manager.
#pragma once

#include <cstdint>

class COnlineManager {
 public:
  // The per-frame step of the peer-to-peer library; -1 once when a stop was
  // requested.
  int Update();
  // True while the peer-to-peer library runs.
  bool IsRunning() const { return m_running; }

  bool m_running = false;
  int m_state = 0;
};

// Binds the service client to the frame window.
void InitOnlineClient();
// Sends a queued service call and keeps the connection alive.
void TickRpcDocument();
// The online manager, or null.
COnlineManager* GET_ONLINE_MANAGER();
// Logs out of the game service.
void OnlineLogout();

// Handlers of the messages the service client's threads post to the frame
// window; their answers are the window procedure's.
intptr_t OnRpcHostResolved(uintptr_t wParam);
intptr_t OnRpcNotify(uintptr_t wParam);
intptr_t OnRpcNotifyText(uintptr_t wParam);
intptr_t OnRpcCompleted(uintptr_t wParam, intptr_t lParam);
intptr_t OnRpcHttpStatus(uintptr_t wParam);
intptr_t OnRpcHttpError(uintptr_t wParam);
intptr_t OnRpcPatchEvent(uintptr_t wParam, intptr_t lParam);

// The login steps, driven by commands posted to the frame window.
void OnlineStepOpenSession();
void RunOnlineLogin(int mode);
void OnlineStepNegotiate();
void OnlineStepAuthenticate();
void OnlineStepLogin();
void OnlineStepDownload();
