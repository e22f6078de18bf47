/*
 * Answers a practice battle's deck, plan and rank questions from table files in one folder and
 * from the rank and plan given at construction. RunGetUserDeckforEdit loads the cards and the
 * profile, and has to succeed before GetDeckCardId gives anything but -1; RunGetUserSecretPlan
 * loads the plans behind the two owned-plan getters. A failed load returns false and leaves its
 * reason in error_.
 */
#include "tools/battle_headless/sample_service_online.h"

#include <filesystem>

#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "data/gamedata/record_layouts.h"
#include "foundation/sjis_string.h"
#include "tools/battle_headless/install_session.h"

namespace battle_tools {

namespace {

// Record sizes of the service tables, as the record layouts give them.
constexpr std::size_t kCardMasterBytes = gamedata::net_card::kBytes;
constexpr std::size_t kOwnedCardBytes = gamedata::net_user_card::kBytes;
constexpr std::size_t kOwnedPlanBytes = gamedata::net_user_hisaku::kBytes;
// The largest table the service writes: 1000 card masters.
constexpr std::size_t kTableLimit = 1000 * kCardMasterBytes;
// The display name at the start of the profile.
constexpr int kDisplayNameBytes = 20;
// Rank points a rank is worth (the rank is points / 1000).
constexpr int32_t kPointsPerRank = 1000;
// Deck slots.
constexpr int kDeckSlots = 6;

}  // namespace

bool SampleServiceOnline::Table(const char* name, std::string* bytes) {
  std::string error;
  if (ReadFile((std::filesystem::path(dir_) / name).string(), kTableLimit, bytes, &error)) return true;
  error_ = "the service table " + error;
  return false;
}

bool SampleServiceOnline::RunGetUserDeckforEdit() {
  std::string masters, owned, profile;
  // The three files are read before the first import, so a missing one leaves the game data
  // untouched.
  if (!Table("CNetCardElement.bin", &masters) || !Table("CNetUserCardElement.bin", &owned) ||
      !Table("CNetUser.bin", &profile))
    return false;
  // Whole records only: the division drops a partial record at the end of the file.
  const auto n_masters = static_cast<int32_t>(masters.size() / kCardMasterBytes);
  const auto n_owned = static_cast<int32_t>(owned.size() / kOwnedCardBytes);
  if (!ImportNetCards(GetNetCardElement(), masters.data(), masters.size(), n_masters) ||
      !ImportNetUserCards(GetNetUserCardElement(), owned.data(), owned.size(), n_owned) ||
      !ImportNetUser(profile.data(), profile.size())) {
    error_ = "the service tables in " + dir_ + " are not taken (too many records or a short profile)";
    return false;
  }
  // Set last, so a refused import leaves the earlier count in place for GetDeckCardId.
  owned_cards_ = n_owned;
  return true;
}

bool SampleServiceOnline::RunGetUserSecretPlan() {
  std::string plans;
  if (!Table("CNetUserHisakuElement.bin", &plans)) return false;
  const auto n = static_cast<int32_t>(plans.size() / kOwnedPlanBytes);
  if (!ImportNetUserHisaku(GetNetUserHisakuElement(), plans.data(), plans.size(), n, chosen_plan_)) {
    error_ = "the owned plans in " + dir_ + " are not taken (" + std::to_string(n) + " records)";
    return false;
  }
  return true;
}

int32_t SampleServiceOnline::GetDeckCardId(int slot) {
  // The id is the slot number itself: with four owned cards, slots 0 to 3 give 0 to 3 and slot 4
  // gives -1; with ten, slot 5 is the last.
  return slot >= 0 && slot < kDeckSlots && slot < owned_cards_ ? slot : -1;
}

int SampleServiceOnline::GetOwnedSecretPlanCount() { return GetNetUserHisakuElement()->count(); }

int32_t SampleServiceOnline::GetOwnedSecretPlan(int index) {
  const CNetUserHisaku* plan = GetNetUserHisaku(index);
  if (plan == nullptr || !plan->IsValid()) return -1;
  return gamedata::net_user_hisaku::PlanId::Get(plan->record());
}

int32_t SampleServiceOnline::GetUserRankPoints() { return rank_ * kPointsPerRank; }

std::string SampleServiceOnline::GetUserDisplayName() {
  const char* name = reinterpret_cast<const char*>(g_game_data.m_net_user.data());
  // One zeroed byte more than the copy may fill, so a name of the full 20 bytes still ends in a
  // null.
  char out[kDisplayNameBytes + 1] = {};
  CopySjisStringBounded(name, out, name + kDisplayNameBytes, kDisplayNameBytes);
  return out;
}

}  // namespace battle_tools
