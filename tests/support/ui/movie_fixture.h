// The base of the movie tests: the shared UI harness, reset, with the
// settings store in a folder of the test's own and a sound manager whose
// output is on, a callback registry of the test's own,
// movies opened through FakeMediaWindow (any path; a test adds its own
// options), and fresh game data with room for the twenty secret-plan
// records StorePlan writes. The frame window is restored afterwards, for
// the tests that minimise it. No pixel is checked here, so the machine's
// kernels run (UiHarnessTest holds the slower portable ones).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "data/gamedata/game_data.h"
#include "frontend/movie/movie_player.h"
#include "platform/frame_window.h"
#include "platform/media/testing/fake_media_window.h"
#include "platform/win_constants.h"
#include "sound/game/sound_calls.h"
#include "sound/game/sound_manager.h"
#include "tests/support/ui/callback_doubles.h"
#include "tests/support/temp_tree.h"
#include "tests/support/ui_harness.h"
#include "tools/gamedata/record_builders.h"

namespace orvex::test {

// Secret plan `plan` with its picture code, playing movie 4 when
// `movie_flag` is set (else 5 or 6 by variant); needs room in the table.
inline bool StorePlan(int plan, bool movie_flag, int code) {
  gamedata_tools::HisakuBuilder record;
  record.PlanNumber(plan);
  record.SetByte(0, static_cast<uint8_t>(code & 0x7F));
  record.SetByte(4, 1);
  record.SetLe32(88, movie_flag ? kHisakuMovieFlag : 0);
  if (!record.ok()) return false;
  std::memcpy(g_game_data.m_hisaku.Record(plan), record.bytes().data(), record.size());
  return GetHisaku(plan) != nullptr;
}

class MovieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    h_ = UiHarness::Shared(&error);
    ASSERT_NE(h_, nullptr) << error;
    h_->Reset();
    ResetDoubles();
    Doubles().sound_manager = true;
    GetSoundManager()->SetOutputEnabled(true);
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
    g_game_data.m_hisaku.set_count(20);
  }
  void TearDown() override {
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
    platform::ShowWindow(platform::GetFrameWindow(), platform::SW_RESTORE);
  }

  // Persons `id` of voice type id + 2: the duel's officers.
  static bool StoreOfficer(int id) {
    auto officer = gamedata_tools::PersonBuilder::Blank(id);
    officer.SpeechTone(id + 2);
    if (!officer.ok()) return false;
    std::memcpy(g_game_data.m_person.Record(id), officer.bytes().data(), officer.size());
    return true;
  }

  TempTree settings_tree_;
  UiHarness* h_ = nullptr;
  ScopedCallbackRegistry registry_;
  platform::FakeMediaLibrary library_;
};

}  // namespace orvex::test
