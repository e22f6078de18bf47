// The widgets' data hooks start-up installs: the balloon's battle officer
// names and the record panels' player profile records.
#include "app/widget_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "battle/setup.h"
#include "battle/units/setup_officer.h"
#include "graphics/skin/card_faces.h"
#include "online/client/online_client.h"
#include "online/client/online_user_record.h"
#include "platform/sj.h"

namespace {

// Points the client's shared user record first at null, where neither side has a record, then at a
// local one, where indexes 0 and 1 give its two profiles and 2 gives null. The saved pointer goes
// back at the end because the local record is freed on return, and the global would otherwise
// dangle for later tests.
TEST(WidgetDataHooks, PlayerRecordsComeFromTheUserRecord) {
  online::COrvexNet& net = online::GetOrvexNet();
  online::OnlineUserRecord* saved = net.m_user;
  net.m_user = nullptr;
  EXPECT_EQ(PlayerProfileRecord(0), nullptr);
  EXPECT_EQ(PlayerProfileRecord(1), nullptr);
  auto user = std::make_unique<online::OnlineUserRecord>();
  net.m_user = user.get();
  EXPECT_EQ(PlayerProfileRecord(0), user->player_profiles[0]);
  EXPECT_EQ(PlayerProfileRecord(1), user->player_profiles[1]);
  EXPECT_EQ(PlayerProfileRecord(2), nullptr);
  net.m_user = saved;
}

TEST(WidgetDataHooks, OfficerNameIsTheBattleLibrarysName) {
  battle::BtlSetupOfficer entry;
  // Each name is one double-byte character, so two bytes are copied and the literal's terminator
  // is left out.
  std::memcpy(entry.m_family_name, "甲"_sj, 2);
  std::memcpy(entry.m_given_name, "乙"_sj, 2);
  EXPECT_STREQ(BalloonSetupOfficerName(&entry), battle::GetSetupOfficerName(entry));
  EXPECT_STREQ(BalloonSetupOfficerName(&entry), "甲乙"_sj);
  EXPECT_EQ(BalloonSetupOfficerName(nullptr), nullptr);
}

}  // namespace
