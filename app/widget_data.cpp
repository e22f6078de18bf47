/*
 * Gives the widgets read access to battle setup entries and online profile records through two
 * plain functions, which InstallWidgetDataHooks registers. The static_asserts stop the build when
 * the structs behind those untyped pointers drift from the layouts the widgets assume.
 */
#include "app/widget_data.h"

#include <cstddef>

#include "battle/setup.h"
#include "battle/units/setup_officer.h"
#include "graphics/skin/card_faces.h"
#include "online/client/online_client.h"
#include "online/client/online_user_record.h"
#include "ui/widgets/balloon.h"

// The balloon reads the entry through its own mirror of these words.
static_assert(sizeof(battle::BtlSetupOfficer) == sizeof(BalloonSetupEntry));
static_assert(offsetof(battle::BtlSetupOfficer, m_tactic_id) == 4 * BalloonSetupEntry::kTacticWord);
static_assert(offsetof(battle::BtlSetupOfficer, m_leadership) == 4 * BalloonSetupEntry::kFirstStatWord);
// Pins the third stat word too, so a field added or dropped after leadership is caught.
static_assert(offsetof(battle::BtlSetupOfficer, m_intelligence) == 4 * (BalloonSetupEntry::kFirstStatWord + 2));
static_assert(offsetof(battle::BtlSetupOfficer, m_skill) == 4 * BalloonSetupEntry::kFirstSkillWord);
// The panels read the first 160 bytes of each profile record.
static_assert(sizeof(online::OnlineUserRecord::player_profiles[0]) >= player_record::kPrefixBytes);

const char* BalloonSetupOfficerName(const void* entry) {
  if (entry == nullptr) return nullptr;
  return battle::GetSetupOfficerName(*static_cast<const battle::BtlSetupOfficer*>(entry));
}

const uint8_t* PlayerProfileRecord(int index) {
  const online::OnlineUserRecord* user = online::GetOrvexNet().m_user;
  // Callers must be ready for null; otherwise they get a pointer into the live user record, not a
  // copy.
  if (user == nullptr || index < 0 || index > 1) return nullptr;
  return user->player_profiles[index];
}

void InstallWidgetDataHooks() {
  SetBalloonOfficerNameHook(BalloonSetupOfficerName);
  SetPlayerRecordSource(PlayerProfileRecord);
}
