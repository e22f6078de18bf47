/*
 * Replaces the online client with functions that record their name and arguments. The RPC handlers
 * go through the Handler overloads, which all return the one rpc_answer from the shared settings.
 * The login steps only record, so no step leads on to another and a test sees just the calls its
 * code made.
 */
#include "app/not_yet_present/online_client.h"

#include <string>

#include "tests/support/doubles/doubles.h"

using orvex::test::Doubles;
using orvex::test::RecordDoubleCall;

namespace {

// Set rpc_answer before the message is sent, as it is read at the time of the call. An entry looks
// like "OnRpcNotify 5".
intptr_t Handler(const char* name, uintptr_t wParam) {
  RecordDoubleCall(std::string(name) + " " + std::to_string(wParam));
  return Doubles().rpc_answer;
}

intptr_t Handler(const char* name, uintptr_t wParam, intptr_t lParam) {
  RecordDoubleCall(std::string(name) + " " + std::to_string(wParam) + " " + std::to_string(lParam));
  return Doubles().rpc_answer;
}

}  // namespace

int COnlineManager::Update() {
  RecordDoubleCall("COnlineManager::Update");
  return 0;
}

void InitOnlineClient() { RecordDoubleCall("InitOnlineClient"); }

void TickRpcDocument() { RecordDoubleCall("TickRpcDocument"); }

// Answers null unless online_manager is set. The object is one static instance, and its m_running
// is refreshed here on each call, so a changed online_running reaches a pointer held from earlier
// only after the next call.
COnlineManager* GET_ONLINE_MANAGER() {
  static COnlineManager manager;
  if (!Doubles().online_manager) return nullptr;
  manager.m_running = Doubles().online_running;
  return &manager;
}

void OnlineLogout() { RecordDoubleCall("OnlineLogout"); }

intptr_t OnRpcHostResolved(uintptr_t wParam) { return Handler("OnRpcHostResolved", wParam); }
intptr_t OnRpcNotify(uintptr_t wParam) { return Handler("OnRpcNotify", wParam); }
intptr_t OnRpcNotifyText(uintptr_t wParam) { return Handler("OnRpcNotifyText", wParam); }
intptr_t OnRpcCompleted(uintptr_t wParam, intptr_t lParam) { return Handler("OnRpcCompleted", wParam, lParam); }
intptr_t OnRpcHttpStatus(uintptr_t wParam) { return Handler("OnRpcHttpStatus", wParam); }
intptr_t OnRpcHttpError(uintptr_t wParam) { return Handler("OnRpcHttpError", wParam); }
intptr_t OnRpcPatchEvent(uintptr_t wParam, intptr_t lParam) { return Handler("OnRpcPatchEvent", wParam, lParam); }

void OnlineStepOpenSession() { RecordDoubleCall("OnlineStepOpenSession"); }
void RunOnlineLogin(int mode) { RecordDoubleCall("RunOnlineLogin " + std::to_string(mode)); }
void OnlineStepNegotiate() { RecordDoubleCall("OnlineStepNegotiate"); }
void OnlineStepAuthenticate() { RecordDoubleCall("OnlineStepAuthenticate"); }
void OnlineStepLogin() { RecordDoubleCall("OnlineStepLogin"); }
void OnlineStepDownload() { RecordDoubleCall("OnlineStepDownload"); }
