/*
 * Records the online manager's Update and hands out one static manager, or null unless
 * online_manager is set, refreshing m_running on each request.
 */
#include "app/not_yet_present/online_manager.h"

#include "tests/support/doubles/doubles.h"

using orvex::test::Doubles;
using orvex::test::RecordDoubleCall;

int COnlineManager::Update() {
  RecordDoubleCall("COnlineManager::Update");
  return 0;
}

COnlineManager* GET_ONLINE_MANAGER() {
  static COnlineManager manager;
  if (!Doubles().online_manager) return nullptr;
  manager.m_running = Doubles().online_running;
  return &manager;
}
