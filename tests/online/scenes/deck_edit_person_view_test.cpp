// The deck slot view on the UI harness: what an empty slot, a card without
// its master and a card with a negative tactic show; the hovered state's
// tint; clicks reaching the editor; the balloon's side; and the golden
// frame of six slots with one balloon.
#include "online/scenes/deck_edit_person_view.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "data/gamedata/online_tables.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/view/view_event.h"
#include "graphics/widgets/param_view.h"
#include "platform/sj.h"
#include "tests/online/scenes/support/card_tables.h"
#include "tests/online/scenes/support/pressed_frame.h"
#include "tests/online/scenes/support/scene_test.h"
#include "tests/support/text_recorder.h"
#include "tests/support/ui/golden_frame.h"
#include "ui/widgets/balloon.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/modal_loop.h"

namespace orvex::test {
namespace {

using online::CDeckEditPersonView;

constexpr int kW = 1920;
constexpr int kH = 1080;
constexpr uint32_t kZ = 0x3000;
constexpr int kOnlineGroups[] = {83, 109};

struct RecordingHost : online::DeckSlotHost {
  void OpenPicker(CDeckEditPersonView* view) override { calls.push_back("picker " + std::to_string(view->m_id)); }
  void ClearSlot(CDeckEditPersonView* view) override {
    calls.push_back("clear " + std::to_string(view->m_id));
    if (view->m_p_slot != nullptr) *view->m_p_slot = nullptr;
    view->Refresh(true);
  }
  int ForwardEvent(const ViewEvent& event) override {
    calls.push_back("event " + std::to_string(event.m_type));
    return 1;
  }
  void ForwardNarration(const char*) override {}
  std::vector<std::string> calls;
};

uint32_t PixelAt(const COrvexSurface* s, int x, int y) { return s->m_pixels[y * s->m_pitch + x]; }
int Brightness(uint32_t argb) { return ((argb >> 16) & 0xFF) + ((argb >> 8) & 0xFF) + (argb & 0xFF); }
bool HasInk(const COrvexSurface* s) {
  if (s == nullptr) return false;
  for (int y = 0; y < s->m_height; ++y) {
    for (int x = 0; x < s->m_width; ++x) {
      if ((PixelAt(s, x, y) >> 24) != 0) return true;
    }
  }
  return false;
}

class DeckEditPersonView : public OnlineSceneTest, protected CardTables {
 protected:
  void SetUp() override {
    OnlineSceneTest::SetUp();
    if (HasFatalFailure()) return;
    ResetGameData();
    // officer, reading, cost, leadership, war, branch, rarity, tactic.
    ImportMasters({{10, "かき"_sj, 5, 60, 70, 0, 0, 1},
                   {11, "があ"_sj, 5, 64, 72, 1, 3, 2},
                   {12, "あ"_sj, 8, 50, 90, 2, 3, 1},
                   {13, "さ"_sj, 3, 80, 92, 0, 1, 1},
                   {14, "た"_sj, 10, 90, 95, 1, 2, 1}});
    // Owned card 5 names a master that does not exist.
    ImportOwned({{0, 0x2200}, {1, 0x2201}, {2, 0x2202}, {3, 0x2203}, {4, 0x2204}, {999, 0x2205}});
    PutTactic(1, "火計"_sj, 45);
    PutTactic(2, "落石"_sj, -15);
    root_.Setup(h_->allocator(), 1, {0, 0, kW, kH}, kZ, nullptr);
    // The online mode's groups, which the scene loop and the manager keep
    // loaded: the remove button's and the empty slot's pictures.
    for (int group : kOnlineGroups) ASSERT_NE(LoadImageGroup(group), 0) << group;
  }
  void TearDown() override {
    for (auto& v : views_) {
      if (v) v->ReleaseGraphics();
    }
    views_.clear();
    if (h_ != nullptr) {
      h_->display()->m_p_modal_root = nullptr;
      h_->fake_display().SetMouse(0, 0, 0);
    }
    DestroyBalloonInfo(&g_balloon_holder);
    root_.ReleaseGraphics();
    for (int group : kOnlineGroups) ReleaseImageGroup(group);
    ResetGameData();
    OnlineSceneTest::TearDown();
  }
  CDeckEditPersonView* AddView(int slot, int owned, bool clickable = true) {
    slots_[slot] = owned >= 0 ? GetNetUserCard(owned) : nullptr;
    auto view = std::make_unique<CDeckEditPersonView>();
    view->Create(h_->allocator(), &host_, 0x100 * (slot + 1), kZ + 0x10, &root_, 96 + 180 * slot, 300);
    view->BindSlot(&slots_[slot]);
    view->SetVisible(true);
    view->Refresh(clickable);
    views_.push_back(std::move(view));
    return views_.back().get();
  }
  // The harness's loop over the root for a few frames with the steps
  // given.
  void RunFrames(int frames) {
    root_.AttachSprites();
    h_->display()->m_p_modal_root = &root_;
    h_->QuitAt(frames);
    RunModalLoop(0);
  }
  static IntPoint Centre(const CView* v) {
    const IntPoint at = v->GetAbsolutePos();
    return {at.x + v->m_w / 2, at.y + v->m_h / 2};
  }
  // The last text drawn onto the surface; "" when none.
  std::string LastText(const COrvexSurface* target) const {
    std::string out;
    for (const DrawnText& t : texts_.texts()) {
      if (t.target == target) out = t.text;
    }
    return out;
  }
  std::string StatText(CDeckEditPersonView* v, int i) const {
    CParamView2* p = v->m_p_stat_panels[i];
    return p != nullptr ? LastText(p->CellSurface(CParamView2::kValueCell)) : "?";
  }
  std::string TacticText(CDeckEditPersonView* v) const { return LastText(v->m_tactic_sprite.m_p_own_surface); }

  CView root_;
  RecordingHost host_;
  std::array<CNetUserCard*, 6> slots_{};
  std::vector<std::unique_ptr<CDeckEditPersonView>> views_;
  TextRecorder texts_;
};

TEST_F(DeckEditPersonView, WhatEachKindOfSlotShows) {
  CDeckEditPersonView* empty = AddView(0, -1);
  CDeckEditPersonView* orphan = AddView(1, 5);
  CDeckEditPersonView* minus = AddView(2, 1);
  // Empty: blank stats, no tactic text, no remove button.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(StatText(empty, i), "") << i;
  EXPECT_EQ(TacticText(empty), "");
  EXPECT_FALSE(HasInk(empty->m_tactic_sprite.m_p_own_surface));
  EXPECT_EQ(empty->m_p_remove_button->m_flags & kViewVisible, 0u);
  // Master missing: the accessors' 1, no tactic line, but a remove button.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(StatText(orphan, i), "1") << i;
  EXPECT_EQ(TacticText(orphan), "");
  EXPECT_NE(orphan->m_p_remove_button->m_flags & kViewVisible, 0u);
  // A card: its stats and its tactic line ("落石/-1" for -15).
  const CNetUserCard* card = minus->SlotCard();
  EXPECT_EQ(StatText(minus, 0), std::to_string(GetUserCardLeadership(card)));
  EXPECT_EQ(StatText(minus, 1), std::to_string(GetUserCardWar(card)));
  EXPECT_EQ(StatText(minus, 2), std::to_string(GetUserCardIntelligence(card)));
  EXPECT_NE(StatText(minus, 0), "1");
  EXPECT_EQ(TacticText(minus), "落石/-1"_sj);
  EXPECT_TRUE(HasInk(minus->m_tactic_sprite.m_p_own_surface));
}

TEST_F(DeckEditPersonView, HoveredFaceIsBrighterAndLockedDarkerAtItsCentre) {
  CDeckEditPersonView* v = AddView(0, 3);
  const IntPoint c{12 + 72, 10 + 110};
  const int normal = Brightness(PixelAt(v->m_state_surfaces[0], c.x, c.y));
  const int hovered = Brightness(PixelAt(v->m_state_surfaces[1], c.x, c.y));
  const int locked = Brightness(PixelAt(v->m_state_surfaces[4], c.x, c.y));
  EXPECT_GT(hovered, normal);
  EXPECT_LT(locked, normal);
  EXPECT_EQ(v->m_p_card_button->m_state_images[1], v->m_state_surfaces[1]) << "the button shows the view's surfaces";
}

TEST_F(DeckEditPersonView, ClicksReachTheEditorOnlyWhileClickable) {
  CDeckEditPersonView* card = AddView(0, 0);
  CDeckEditPersonView* locked = AddView(1, -1, false);
  const IntPoint remove = Centre(card->m_p_remove_button);
  h_->At(2, [&] { h_->script().MoveTo(Centre(card->m_p_card_button).x, 200 + 300).LeftDown().LeftUp(); });
  h_->At(6, [&] { h_->script().MoveTo(Centre(locked->m_p_card_button).x, 200 + 300).LeftDown().LeftUp(); });
  h_->At(10, [&] { h_->script().MoveTo(remove.x, remove.y).LeftDown().LeftUp(); });
  h_->At(14, [&] { h_->script().MoveTo(Centre(card).x, 300 + 100).RightDown().RightUp(); });
  RunFrames(20);
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"picker 256", "clear 256", "event 3"}));
  EXPECT_EQ(slots_[0], nullptr);
  EXPECT_EQ(card->m_p_remove_button->m_flags & kViewVisible, 0u) << "an emptied slot has no remove button";
}

TEST_F(DeckEditPersonView, BalloonSideFollowsTheCursorAndEmptySlotsShowNone) {
  CreateBalloonInfo(&g_balloon_holder, h_->allocator());
  ASSERT_NE(GetBalloonInfo(), nullptr);
  CDeckEditPersonView* left = AddView(0, 0);
  CDeckEditPersonView* right = AddView(5, 2);
  CDeckEditPersonView* empty = AddView(3, -1);
  struct Seen {
    bool visible;
    int x;
  };
  std::vector<Seen> seen;
  const auto record = [&] {
    CBalloonInfo* b = GetBalloonInfo();
    seen.push_back({(b->m_flags & kSpriteVisible) != 0, b->m_x});
  };
  h_->At(2, [&] { h_->script().MoveTo(Centre(left).x, 400); });
  h_->At(5, record);
  h_->At(6, [&] { h_->script().MoveTo(Centre(right).x, 400); });
  h_->At(9, record);
  h_->At(10, [&] { h_->script().MoveTo(Centre(empty).x, 400); });
  h_->At(13, record);
  RunFrames(15);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_TRUE(seen[0].visible);
  EXPECT_EQ(seen[0].x, left->GetAbsolutePos().x + 170) << "right of a card left of the middle";
  EXPECT_TRUE(seen[1].visible);
  EXPECT_EQ(seen[1].x, right->GetAbsolutePos().x - 508) << "left of a card right of the middle";
  EXPECT_FALSE(seen[2].visible) << "an empty slot shows no balloon";
}

// Six slots (one empty, one locked empty) with the skills balloon of the
// hovered second card.
// A press on a slot's card shows its pressed-and-hovered picture in the
// next presented frame.
TEST_F(DeckEditPersonView, PressOnASlotShowsInTheNextPresentedFrame) {
  CDeckEditPersonView* view = AddView(1, 1);
  root_.AttachSprites();
  h_->display()->m_p_modal_root = &root_;
  ExpectPressShowsInTheNextFrame(h_, view->m_p_card_button);
}

TEST_F(DeckEditPersonView, Golden) {
  CreateBalloonInfo(&g_balloon_holder, h_->allocator());
  h_->display()->m_back_buffer.Clear();
  AddView(0, 0);
  CDeckEditPersonView* hovered = AddView(1, 1);
  AddView(2, 2);
  AddView(3, -1);
  AddView(4, 3);
  AddView(5, -1, false);
  bool pinned = false;
  h_->At(2, [&] { h_->script().MoveTo(Centre(hovered->m_p_card_button).x, 420); });
  h_->At(6, [&] {
    const GoldenFrame f = CheckGoldenFrame("deck-edit-slots", h_->display(), kW, kH,
                                           "9edb232887688267d0a84f603a0820a4b1e10baf9d57dd13c2a9022924594d30");
    pinned = true;
    ASSERT_EQ(f.actual.size(), static_cast<size_t>(kW) * kH);
    // The hovered card shows its hover image: the face's centre as the
    // state surface has it.
    const IntPoint at = hovered->GetAbsolutePos();
    EXPECT_EQ(f.At(at.x + 84, at.y + 120), PixelAt(hovered->m_state_surfaces[1], 84, 120));
  });
  RunFrames(8);
  EXPECT_TRUE(pinned);
}

}  // namespace
}  // namespace orvex::test
