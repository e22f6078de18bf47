// Provisional online client: no service connection and no online manager.
#include "app/not_yet_present/online_client.h"

#include "app/not_yet_present.h"

int COnlineManager::Update() {
  NOT_YET_PRESENT("online client");
  // Not -1, which would tell the caller that a stop was requested.
  return 0;
}

void InitOnlineClient() { NOT_YET_PRESENT("online client"); }

void TickRpcDocument() { NOT_YET_PRESENT("online client"); }

COnlineManager* GET_ONLINE_MANAGER() {
  NOT_YET_PRESENT("online client");
  // Null is an ordinary answer here, so a caller has to test it before using Update or IsRunning.
  return nullptr;
}

// No session is ever opened here, so there is nothing to close and the call returns at once.
void OnlineLogout() { NOT_YET_PRESENT("online client"); }

// This handler and the six after it ignore their parameters: whatever wParam stands for is neither
// read nor released, and the window procedure gets 0.
intptr_t OnRpcHostResolved(uintptr_t) {
  NOT_YET_PRESENT("online client");
  return 0;
}

intptr_t OnRpcNotify(uintptr_t) {
  NOT_YET_PRESENT("online client");
  return 0;
}

intptr_t OnRpcNotifyText(uintptr_t) {
  NOT_YET_PRESENT("online client");
  return 0;
}

intptr_t OnRpcCompleted(uintptr_t, intptr_t) {
  NOT_YET_PRESENT("online client");
  return 0;
}

intptr_t OnRpcHttpStatus(uintptr_t) {
  NOT_YET_PRESENT("online client");
  return 0;
}

intptr_t OnRpcHttpError(uintptr_t) {
  NOT_YET_PRESENT("online client");
  return 0;
}

intptr_t OnRpcPatchEvent(uintptr_t, intptr_t) {
  NOT_YET_PRESENT("online client");
  return 0;
}

// The login steps post no command to the frame window, so none of them leads on to the next.
void OnlineStepOpenSession() { NOT_YET_PRESENT("online client"); }

void RunOnlineLogin(int) { NOT_YET_PRESENT("online client"); }

void OnlineStepNegotiate() { NOT_YET_PRESENT("online client"); }

void OnlineStepAuthenticate() { NOT_YET_PRESENT("online client"); }

void OnlineStepLogin() { NOT_YET_PRESENT("online client"); }

void OnlineStepDownload() { NOT_YET_PRESENT("online client"); }
