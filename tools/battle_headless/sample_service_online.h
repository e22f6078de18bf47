// The game service's player data for a practice battle without the
// service: the sample tree's service tables (<sample>/service/, written by
// mkdata's service-blobs kind, the same tables the local game service
// serves its seed users from) stand in for the deck and secret-plan calls.
// The deck is the seed user's: the first six owned cards, as the service
// makes it for a new user. The rank and the chosen plan come from the
// script's setup line.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "battle/online_slot.h"

namespace battle_tools {

class SampleServiceOnline : public battle::NullBattleOnline {
 public:
  // `service_dir`: <sample>/service/. `rank` 0..29 (the rank the points
  // give), `chosen_plan` -1..19.
  SampleServiceOnline(std::string service_dir, int32_t rank, int32_t chosen_plan)
      : dir_(std::move(service_dir)), rank_(rank), chosen_plan_(chosen_plan) {}

  // The card masters, the owned cards and the profile into the game data;
  // false (with the reason in error()) when a table is missing or short.
  bool RunGetUserDeckforEdit() override;
  // The owned plans into the game data.
  bool RunGetUserSecretPlan() override;
  int32_t GetDeckCardId(int slot) override;
  int32_t GetChosenSecretPlan() override { return chosen_plan_; }
  int GetOwnedSecretPlanCount() override;
  int32_t GetOwnedSecretPlan(int index) override;
  int32_t GetUserRankPoints() override;
  std::string GetUserDisplayName() override;

  const std::string& error() const { return error_; }

 private:
  bool Table(const char* name, std::string* bytes);

  std::string dir_;
  int32_t rank_;
  int32_t chosen_plan_;
  int32_t owned_cards_ = 0;
  std::string error_;
};

}  // namespace battle_tools
