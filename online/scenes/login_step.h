// The online mode's first steps: log in, load the game's tables, and make
// sure the player has server data (created from an environment report on
// a first login). Through the step seam (online_steps.h).
#pragma once

#include "online/client/online_user_record.h"
#include "platform/environment_report.h"

namespace online {

// The player's data status; when it says none, createUserData with the
// machine's report. 1 when the player has server data afterwards.
int EnsureOnlineUserData(const OnlineUserRecord& record, IEnvironmentProvider& provider);
// Over the client's user record and the running system.
int EnsureOnlineUserData();

// Clears a time-out error, logs in (a failed login logs out and returns 0
// without *abort), loads the game's tables (a failure sets *abort and
// returns 0), then EnsureOnlineUserData.
int LoginStep(int* abort, const OnlineUserRecord& record, IEnvironmentProvider& provider);
int LoginStep(int* abort);

}  // namespace online
