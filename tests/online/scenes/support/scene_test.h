// The base of the scene tests over the UI harness: the sample's messages
// loaded once per process, the guides of the pages marked read, and a
// player profile with the player's id and no deck.
#pragma once

#include <cstdint>

#include "data/gamedata/game_data.h"
#include "data/messages/message_manager.h"
#include "data/resources/game_config.h"
#include "foundation/byte_order.h"
#include "tests/support/ui/harness_test.h"
#include "ui/widgets/modal_loop.h"

namespace orvex::test {

inline constexpr int32_t kScenePlayer = 1001;

class OnlineSceneTest : public UiHarnessTest {
 protected:
  void SetUp() override {
    UiHarnessTest::SetUp();
    if (HasFatalFailure()) return;
    if (GetMessageManager() == nullptr) {
      g_message_manager = new COrvexMessageManager();
      g_message_manager->set_allocator(h_->allocator());
      ASSERT_EQ(InitMessageManager(), 1);
    }
    ResetGameConfig();
    for (int guide : {0, 1, 2}) SetGuideShown(guide);
    g_game_data.m_net_user.Clear();
    uint8_t* profile = g_game_data.m_net_user.data();
    byte_order::StoreLe32(profile + 160, kScenePlayer);
    for (int slot = 0; slot < 6; ++slot) byte_order::StoreLe32(profile + 176 + 4 * slot, 0xFFFFFFFFu);
  }
  void TearDown() override {
    ResetGameConfig();
    EndScreenEffect(h_, kEveryScreenEffect);
  }

  // Answers every question that comes up yes or no.
  void AnswerQuestions(bool yes) {
    h_->EveryFrame([yes] {
      if (ModalStateDepth() == 0) return;
      if (yes) {
        g_modalResult = 0;
      } else {
        g_modalCancel = 1;
      }
    });
  }
};

}  // namespace orvex::test
