// Provisional online manager: no peer-to-peer library runs.
#include "app/not_yet_present/online_manager.h"

#include "app/not_yet_present.h"

int COnlineManager::Update() {
  NOT_YET_PRESENT("online manager");
  return 0;
}

COnlineManager* GET_ONLINE_MANAGER() {
  NOT_YET_PRESENT("online manager");
  return nullptr;
}
