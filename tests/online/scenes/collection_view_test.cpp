// The card collection over the manager's frame at 1920 x 1080 with
// scripted steps: obtained cards with faces, names and plates, backs for
// the others, cells past the count hidden; the tabs and nav buttons over
// 1000, 288 and 0 cards; a card click runs the details over the obtained
// list and gives the frame back; a failed fetch aborts; the golden page.
#include "online/scenes/collection_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/gamedata/online_tables.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/sprites/sprite.h"
#include "graphics/widgets/param_view.h"
#include "ui/sprites/sprite_kinds.h"
#include "online/scenes/online_main_manager.h"
#include "platform/sj.h"
#include "tests/online/scenes/support/pressed_frame.h"
#include "tests/online/scenes/support/scene_view_test.h"
#include "tests/support/ui/golden_frame.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/image_button.h"
#include "ui/widgets/modal_loop.h"

namespace orvex::test {
namespace {

using online::COnlineSceneCollectionView;
using online::kCollectionCells;

bool Clickable(const CView* v) { return v != nullptr && (v->m_flags & kButtonClickable) != 0; }
bool Visible(const CView* v) { return v != nullptr && (v->m_flags & kViewVisible) != 0; }
bool Shown(const COrvexSprite* s) { return s != nullptr && (s->m_flags & kSpriteVisible) != 0; }
bool Enabled(const CView* v) { return v != nullptr && (v->m_flags & kViewEnabled) != 0; }
uint32_t PixelAt(const COrvexSurface* s, int x, int y) { return s->m_pixels[y * s->m_pitch + x]; }
int Brightness(uint32_t pixel) {
  return static_cast<int>((pixel & 0xFF) + ((pixel >> 8) & 0xFF) + ((pixel >> 16) & 0xFF));
}

class CollectionView : public SceneViewTest {
 protected:
  void SetUp() override {
    SetUpScene(online::ONLINE_SCENE_COLLECTION);
    if (HasFatalFailure()) return;
    std::vector<MasterSpec> masters;
    for (int m = 0; m < kMasters; ++m) masters.push_back({m, "あ"_sj, 1 + m % 9, 50, 60, m % 3, m % 4, 1});
    ImportMasters(masters);
    Obtain({0, 2, 5, 20});
  }

  static constexpr int kMasters = 30;

  static void Obtain(const std::vector<int>& masters) {
    std::vector<gamedata_tools::NetUserCardGetBuilder> got;
    for (int m : masters) {
      gamedata_tools::NetUserCardGetBuilder b;
      b.MasterIndex(m);
      got.push_back(b);
    }
    const std::string blob = BuilderBlob(got);
    ASSERT_TRUE(ImportNetUserCardGets(&g_game_data.m_net_user_card_get, blob.data(), blob.size(),
                                      static_cast<int32_t>(masters.size())));
  }

  void OpenWith(COnlineSceneCollectionView& view, int32_t cards) {
    view.SetCardCount(cards);
    Open(view);
  }
  static void Nav(COnlineSceneCollectionView& view, int nav) { Click(&view, online::kCollectionNavId + nav); }
  static std::vector<int> ClickableCells(const COnlineSceneCollectionView& view) {
    std::vector<int> out;
    for (int c = 0; c < kCollectionCells; ++c) {
      if (Clickable(view.m_p_card_buttons[c])) out.push_back(c);
    }
    return out;
  }
  static int ShownCells(const COnlineSceneCollectionView& view) {
    int n = 0;
    for (const COrvexButton* b : view.m_p_card_buttons) n += Visible(b) ? 1 : 0;
    return n;
  }
};

TEST_F(CollectionView, ObtainedCardsShowFacesAndTheOthersBacks) {
  COnlineSceneCollectionView view;
  OpenWith(view, kMasters);
  EXPECT_EQ(steps_.calls(), (std::vector<std::string>{"RunGetUserCardGet"}));
  EXPECT_EQ(LastText(view.m_p_count_panel->CellSurface(CParamView2::kValueCell)), "4/30");
  EXPECT_EQ(ClickableCells(view), (std::vector<int>{0, 2, 5}));
  for (int c = 0; c < kCollectionCells; ++c) {
    SCOPED_TRACE(c);
    const bool obtained = c == 0 || c == 2 || c == 5;
    EXPECT_TRUE(Visible(view.m_p_card_buttons[c]));
    EXPECT_TRUE(Enabled(view.m_p_card_buttons[c])) << "a back is shown enabled";
    EXPECT_EQ(Shown(view.m_p_plate_sprites[c]), obtained);
    EXPECT_EQ(LastText(view.m_p_name_sprites[c]->m_p_own_surface), obtained ? "\x90\xec\x90\xbd" : "");
  }
  // The hovered state is framed and tinted brighter than the normal one.
  const COrvexSurface* normal = view.m_state_surfaces[0][0];
  const COrvexSurface* hovered = view.m_state_surfaces[0][1];
  EXPECT_GT(Brightness(PixelAt(hovered, 45, 64)), Brightness(PixelAt(normal, 45, 64)));
  Close(view);
}

// The tabs are caption buttons over the tab styles of groups 10..21 (first,
// middle, last): each state picture shows its style's left piece, not
// just a caption on a cleared surface.
TEST_F(CollectionView, TabsShowTheirStylePictures) {
  COnlineSceneCollectionView view;
  OpenWith(view, kMasters);
  for (int t : {0, 3, online::kCollectionTabs - 1}) {
    SCOPED_TRACE(t);
    const COrvexStrButton* tab = view.m_p_tab_buttons[t];
    ASSERT_NE(tab, nullptr);
    for (int state : {0, 1}) {
      const COrvexSurface* image = tab->GetStateImage(state);
      ASSERT_NE(image, nullptr);
      EXPECT_NE(PixelAt(image, 4, 18), 0u) << "state " << state;
    }
  }
  Close(view);
}

// Tabs and nav buttons per card count; a nav click clamps the block and
// opens its first tab; cells past the count are hidden.
TEST_F(CollectionView, PagingOverTheCardCount) {
  struct Row {
    int32_t cards;
    std::vector<int> navs;
    int tab;  // clicked after the navs, -1 none
    int block;
    std::vector<bool> nav_clickable;  // previous, next, first, last
    const char* last_tab_caption;
    bool last_tab_clickable;
    int shown_cells;
  };
  const Row rows[] = {
      {1000, {3}, 7, 6, {true, false, true, false}, "991-1008", true, 10},
      {1000, {3, 1, 1}, -1, 6, {true, false, true, false}, "991-1008", true, 18},
      {288, {1, 1, 1}, -1, 1, {true, false, true, false}, "271-288", true, 18},
      {288, {3, 0, 0}, -1, 0, {false, true, false, true}, "127-144", true, 18},
      {30, {}, 1, 0, {false, false, false, false}, "127-144", false, 12},
      {0, {}, -1, 0, {false, false, false, false}, "127-144", false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.cards << " cards, tab " << r.tab);
    COnlineSceneCollectionView view;
    OpenWith(view, r.cards);
    Click(&view, online::kCollectionTabId + 2);
    for (int nav : r.navs) {
      Nav(view, nav);
      EXPECT_EQ(view.m_tab, 0) << "a nav click opens the block's first tab";
    }
    if (r.tab >= 0) Click(&view, online::kCollectionTabId + r.tab);
    EXPECT_EQ(view.m_block, r.block);
    std::vector<bool> navs;
    for (const COrvexNarButton* b : view.m_p_nav_buttons) navs.push_back(Clickable(b));
    EXPECT_EQ(navs, r.nav_clickable);
    EXPECT_STREQ(view.m_p_tab_buttons[7]->m_caption, r.last_tab_caption);
    EXPECT_EQ(Clickable(view.m_p_tab_buttons[7]), r.last_tab_clickable);
    EXPECT_EQ(ShownCells(view), r.shown_cells);
    // Hidden and shown again (as around the details dialog), the cells past
    // the count stay hidden.
    view.SetVisible(false);
    view.SetVisible(true);
    EXPECT_EQ(ShownCells(view), r.shown_cells) << "after a re-show";
    Close(view);
  }
}

TEST_F(CollectionView, NothingObtainedShowsBacksOnly) {
  Obtain({});
  COnlineSceneCollectionView view;
  OpenWith(view, kMasters);
  EXPECT_EQ(LastText(view.m_p_count_panel->CellSurface(CParamView2::kValueCell)), "0/30");
  EXPECT_TRUE(ClickableCells(view).empty());
  EXPECT_EQ(ShownCells(view), kCollectionCells);
  Close(view);
}

// The details run at the clicked card over every obtained card in card
// order; the frame's title bar and Cancel come back after it.
TEST_F(CollectionView, CardClickRunsTheDetailsAndRestoresTheFrame) {
  COnlineSceneCollectionView view;
  OpenWith(view, kMasters);
  int dialogs = 0;
  bool frame_hidden = false;
  h_->EveryFrame([&] {
    if (ModalStateDepth() == 0) return;
    ++dialogs;
    frame_hidden = !Visible(m_->m_p_cancel);
    g_modalCancel = 1;
  });
  Click(&view, online::kCollectionCardId + 3);  // a back: nothing
  EXPECT_EQ(dialogs, 0);
  Click(&view, online::kCollectionCardId + 2);
  EXPECT_GT(dialogs, 0);
  EXPECT_TRUE(frame_hidden) << "the dialog runs without the frame's Cancel";
  std::vector<int> listed;
  for (const ListEntry& e : view.m_list_entries) {
    if (e.item == nullptr) break;
    int index = 0;
    while (index < kMasters && GetNetCard(index) != e.item) ++index;
    listed.push_back(index);
  }
  EXPECT_EQ(listed, (std::vector<int>{0, 2, 5, 20}));
  EXPECT_TRUE(Visible(m_->m_p_cancel));
  EXPECT_TRUE(Clickable(m_->m_p_cancel));
  Close(view);
}

// The details are presented over the page, and the first frame presented
// after they close is the page again, pixel for pixel: none of the
// dialog's pixels stay on screen.
TEST_F(CollectionView, FirstFrameAfterTheDetailsShowsThePage) {
  COnlineSceneCollectionView view;
  OpenWith(view, kMasters);
  ShowOnlineFrame(m_.get(), true);
  const IntRect whole{0, 0, 1920, 1080};
  h_->PumpFrame();
  const std::vector<uint32_t> page = ShownOver(h_, whole);
  int dialog_pixels = 0;
  h_->EveryFrame([&] {
    if (ModalStateDepth() == 0) return;
    // The frame this loop presented shows the dialog over the hidden page.
    const std::vector<uint32_t> shown = ShownOver(h_, whole);
    for (size_t i = 0; i < page.size(); ++i) dialog_pixels += page[i] != shown[i] ? 1 : 0;
    g_modalCancel = 1;
  });
  Click(&view, online::kCollectionCardId + 2);
  EXPECT_GT(dialog_pixels, 0) << "the details were presented";
  h_->PumpFrame();
  const std::vector<uint32_t> after = ShownOver(h_, whole);
  int differing = 0;
  for (size_t i = 0; i < page.size(); ++i) differing += page[i] != after[i] ? 1 : 0;
  EXPECT_EQ(differing, 0) << "pixels of the first frame after the details that differ from the page";
  ShowOnlineFrame(m_.get(), false);
  Close(view);
}

TEST_F(CollectionView, FailedFetchAborts) {
  steps_.Fail("RunGetUserCardGet");
  COnlineSceneCollectionView view;
  OpenWith(view, kMasters);
  EXPECT_EQ(m_->GetAbort(), 1);
  Close(view);
}

// A press on an obtained card shows its pressed-and-hovered picture (the
// framed, brighter face) in the next presented frame.
TEST_F(CollectionView, PressOnACardShowsInTheNextPresentedFrame) {
  COnlineSceneCollectionView view;
  OpenWith(view, kMasters);
  ShowOnlineFrame(m_.get(), true);
  ExpectPressShowsInTheNextFrame(h_, view.m_p_card_buttons[2]);
  EXPECT_TRUE(asked_.empty());
  ShowOnlineFrame(m_.get(), false);
  Close(view);
}

TEST_F(CollectionView, GoldenPageWithBacksAndFaces) {
  h_->display()->m_back_buffer.Clear();
  COnlineSceneCollectionView view;
  OpenWith(view, kMasters);
  ShowOnlineFrame(m_.get(), true);
  const GoldenFrame g = CheckGoldenFrame("Collection", h_->display(), 1920, 1080,
                                         "451f3b196bcde817e28e67f9ce2a71038ba58b7919fa5bc72741568220bdda30");
  // Cards 1, 3 and 4 (not obtained) show the same back pixel for pixel;
  // cards 0, 2 and 5 (obtained) show faces unlike it over most of the cell.
  const auto unlike = [&](int a, int b) {
    const IntRect ra = view.m_p_card_buttons[a]->GetAbsoluteRect();
    const IntRect rb = view.m_p_card_buttons[b]->GetAbsoluteRect();
    EXPECT_EQ(ra.w, rb.w);
    EXPECT_EQ(ra.h, rb.h);
    int n = 0;
    for (int y = 0; y < ra.h; ++y) {
      for (int x = 0; x < ra.w; ++x) n += g.At(ra.x + x, ra.y + y) != g.At(rb.x + x, rb.y + y);
    }
    return n;
  };
  const IntRect cell = view.m_p_card_buttons[1]->GetAbsoluteRect();
  EXPECT_EQ(unlike(1, 3), 0);
  EXPECT_EQ(unlike(1, 4), 0);
  for (const int face : {0, 2, 5}) EXPECT_GT(unlike(face, 1), cell.w * cell.h / 2) << "card " << face;
  ShowOnlineFrame(m_.get(), false);
  Close(view);
}

}  // namespace
}  // namespace orvex::test
