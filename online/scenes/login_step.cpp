/*
 * Takes the player from logged out to ready for the online scenes: log in, load the tables, then
 * check or create the server data. The steps run in that order through the GetOnlineSteps object,
 * and the first failure ends the chain with 0. The short overloads supply the client's own record
 * and the running system's environment.
 */
#include "online/scenes/login_step.h"

#include "online/client/online_client.h"
#include "online/scenes/online_steps.h"
#include "online/scenes/scene_records.h"

namespace online {
namespace {

constexpr int kLoginOptions = 1;

const OnlineUserRecord& ClientRecord() {
  static const OnlineUserRecord kEmpty{};
  const OnlineUserRecord* r = GetOrvexNet().m_user;
  return r != nullptr ? *r : kEmpty;
}

}  // namespace

int EnsureOnlineUserData(const OnlineUserRecord& record, IEnvironmentProvider& provider) {
  OnlineSteps& steps = GetOnlineSteps();
  if (!steps.RunGetUserDataStatus()) return 0;
  // Read after the status request, through the reference, so a value the request writes into this
  // record is seen here.
  if (record.data_status[0] != 0) return 1;
  EnvironmentInfo info;
  InitEnvironmentInfo(&info);
  EnvironmentReport(&info, provider);
  uint8_t bytes[sizeof(CreateUserDataRequest)];
  WriteCreateUserDataRequest(BuildCreateUserDataRequest(info), bytes);
  return steps.RunCreateUserData(bytes, static_cast<int32_t>(sizeof(bytes))) ? 1 : 0;
}

int EnsureOnlineUserData() { return EnsureOnlineUserData(ClientRecord(), SystemEnvironmentProvider()); }

namespace {

bool LogInAndLoadTables(int* abort) {
  OnlineSteps& steps = GetOnlineSteps();
  steps.ResetRpcTimeoutError();
  if (!steps.Login(kLoginOptions)) {
    steps.Logout();
    return false;
  }
  if (!steps.RunGetInitData()) {
    // Left untouched on every other path, so the caller must initialise it.
    if (abort != nullptr) *abort = 1;
    return false;
  }
  return true;
}

}  // namespace

int LoginStep(int* abort, const OnlineUserRecord& record, IEnvironmentProvider& provider) {
  return LogInAndLoadTables(abort) ? EnsureOnlineUserData(record, provider) : 0;
}

// The client's record is read after the login, which sets it up.
int LoginStep(int* abort) { return LogInAndLoadTables(abort) ? EnsureOnlineUserData() : 0; }

}  // namespace online
