// The customisation screen over the manager's frame at 1920 x 1080 with
// scripted steps and imported parts: backgrounds of colours 0, 3 and 5
// (the worn one of colour 5), avatars of kinds 0 and 2, two plates. The
// worn parts found at opening, the avatar kinds offered, a pick taken on
// the next tick, Reset, Cancel, OK's record, the failures.
#include "online/scenes/customize_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/display/display_manager.h"
#include "graphics/sprites/sprite.h"
#include "ui/sprites/sprite_kinds.h"
#include "graphics/widgets/param_view.h"
#include "online/scenes/online_main_manager.h"
#include "platform/sj.h"
#include "tests/online/scenes/support/online_atlas.h"
#include "tests/online/scenes/support/scene_view_test.h"
#include "tests/online/scenes/support/pressed_frame.h"
#include "tests/support/ui/golden_frame.h"
#include "ui/lists/card_image_lists.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/modal_loop.h"
#include "ui/widgets/pull_down.h"

namespace orvex::test {
namespace {

using online::COnlineSceneCustomizeView;
using online::kPartsAvatar;
using online::kPartsBackground;
using online::kPartsPlate;

bool Clickable(const CView* v) { return v != nullptr && (v->m_flags & kButtonClickable) != 0; }
bool Visible(const CView* v) { return v != nullptr && (v->m_flags & kViewVisible) != 0; }
bool Shown(const COrvexSprite* s) { return s != nullptr && (s->m_flags & kSpriteVisible) != 0; }

struct PartRow {
  int id;
  int type;
  int sub_kind;
};

class CustomizeView : public SceneViewTest {
 protected:
  void SetUp() override {
    SetUpScene(online::ONLINE_SCENE_CUSTOMIZE);
    if (HasFatalFailure()) return;
    SetGuideShown(7);
    // Backgrounds 70..72 (colours 0, 3, 5), avatars 12, 13 (kinds 0, 2),
    // plates 3, 4; avatar 20 of kind 1 is not owned.
    const std::vector<PartRow> parts = {{3, 1, 0},  {4, 1, 0},  {12, 3, 0}, {13, 3, 2},
                                        {20, 3, 1}, {70, 2, 0}, {71, 2, 3}, {72, 2, 5}};
    // A part's record sits at the index of its id, as in the service's
    // table (the plate preview finds its pictures by index); the ids
    // between are parts of no category.
    std::vector<gamedata_tools::NetPartsBuilder> masters(static_cast<size_t>(parts.back().id) + 1);
    for (size_t i = 0; i < masters.size(); ++i) masters[i].PartId(static_cast<int>(i)).Kind(0);
    for (const PartRow& p : parts) masters[static_cast<size_t>(p.id)].Kind(p.type).SubKind(p.sub_kind).Image(p.id % 4);
    const std::string blob = BuilderBlob(masters);
    ASSERT_TRUE(
        ImportNetParts(&g_game_data.m_net_parts, blob.data(), blob.size(), static_cast<int32_t>(masters.size())));
    const std::vector<int> owned_ids = {3, 4, 12, 13, 70, 71, 72};
    std::vector<gamedata_tools::NetUserPartsBuilder> owned;
    for (int id : owned_ids) {
      gamedata_tools::NetUserPartsBuilder b;
      b.PartId(id);
      owned.push_back(b);
    }
    const std::string owned_blob = BuilderBlob(owned);
    ASSERT_TRUE(ImportNetComposes(&g_game_data.m_net_user_parts, owned_blob.data(), owned_blob.size(),
                                  static_cast<int32_t>(owned_ids.size())));
    Wear(4, 72, 12);
  }

  static uint8_t* Profile() { return g_game_data.m_net_user.data(); }
  static void Wear(uint16_t plate, uint16_t background, uint16_t avatar) {
    online::SetProfilePart(Profile(), kPartsPlate, plate);
    online::SetProfilePart(Profile(), kPartsBackground, background);
    online::SetProfilePart(Profile(), kPartsAvatar, avatar);
  }
  static std::vector<int> Worn() {
    return {online::GetProfilePart(Profile(), kPartsPlate), online::GetProfilePart(Profile(), kPartsBackground),
            online::GetProfilePart(Profile(), kPartsAvatar)};
  }
  // The listed part ids, a checked one marked negative.
  static std::vector<int> Listed(const COnlineSceneCustomizeView& view, int category) {
    const online::PartsListState& s = view.m_categories[category].state;
    std::vector<int> out;
    for (int i = 0; i < s.entry_count; ++i) {
      const int id = online::GetPartId(static_cast<const CNetParts*>(s.entries[i].item));
      out.push_back(s.entries[i].checked != 0 ? -id : id);
    }
    return out;
  }
  static void Check(COnlineSceneCustomizeView& view, int category, int entry) {
    view.m_categories[category].state.entries[static_cast<size_t>(entry)].checked = 1;
  }
};

TEST_F(CustomizeView, OpeningFindsEachWornPart) {
  COnlineSceneCustomizeView view;
  Open(view);
  EXPECT_EQ(steps_.calls(), (std::vector<std::string>{"RunGetUserParts"}));
  EXPECT_EQ(view.m_categories[kPartsBackground].state.sub_kind, 5);
  EXPECT_EQ(Listed(view, kPartsBackground), (std::vector<int>{-72}));
  EXPECT_EQ(Listed(view, kPartsAvatar), (std::vector<int>{-12}));
  EXPECT_EQ(Listed(view, kPartsPlate), (std::vector<int>{3, -4}));
  EXPECT_EQ(LastText(view.m_categories[kPartsBackground].owned_panel->CellSurface(CParamView2::kValueCell)), "3");
  // Only the background tab's controls show, its sixth colour pressed.
  EXPECT_EQ(view.m_category, 0);
  EXPECT_TRUE(Visible(view.m_categories[kPartsBackground].list));
  EXPECT_TRUE(Visible(view.m_categories[kPartsBackground].colour_buttons[5]));
  EXPECT_NE(view.m_categories[kPartsBackground].colour_buttons[5]->m_flags & kViewOpenOrPressed, 0u);
  EXPECT_FALSE(Visible(view.m_categories[kPartsAvatar].list));
  EXPECT_FALSE(Visible(view.m_categories[kPartsAvatar].kind_pull_down));
  EXPECT_TRUE(Shown(view.m_p_preview_sprite));
  EXPECT_TRUE(Clickable(m_->m_p_ok));
  EXPECT_EQ(Clickable(m_->m_p_cancel), m_->HasSceneBelow());
  Click(&view, online::kCustomizeTabId + kPartsAvatar);
  EXPECT_TRUE(Visible(view.m_categories[kPartsAvatar].kind_pull_down));
  EXPECT_FALSE(Visible(view.m_categories[kPartsBackground].list));
  Close(view);
}

TEST_F(CustomizeView, UnownedWornAvatarOpensKindZeroWithNothingChecked) {
  Wear(4, 72, 20);
  COnlineSceneCustomizeView view;
  Open(view);
  EXPECT_EQ(view.m_categories[kPartsAvatar].state.sub_kind, 0);
  EXPECT_EQ(Listed(view, kPartsAvatar), (std::vector<int>{12}));
  view.Tick(0.0f);
  EXPECT_EQ(Worn(), (std::vector<int>{4, 72, 20})) << "nothing checked, nothing taken";
  Close(view);
}

// The kinds without an owned avatar are offered disabled; a chosen kind
// rebuilds the list, a cancelled choice changes nothing.
TEST_F(CustomizeView, AvatarKindPullDownOffersOnlyOwnedKinds) {
  COnlineSceneCustomizeView view;
  Open(view);
  Click(&view, online::kCustomizeTabId + kPartsAvatar);
  std::vector<int> enabled;
  h_->At(2, [&] {
    auto* list = static_cast<CPullDownWindow*>(g_p_display_manager->m_p_modal_root);
    ASSERT_NE(list, nullptr);
    for (int k = 0; k < list->m_row_count; ++k) enabled.push_back(Clickable(list->m_row_buttons[k]) ? 1 : 0);
    g_modalCancel = 1;
  });
  Click(&view, online::kCustomizeKindId);
  EXPECT_EQ(enabled, (std::vector<int>{1, 0, 1, 0, 0}));
  EXPECT_EQ(view.m_categories[kPartsAvatar].state.sub_kind, 0);
  EXPECT_EQ(Listed(view, kPartsAvatar), (std::vector<int>{-12}));

  h_->Reset();
  h_->At(2, [&] {
    auto* list = static_cast<CPullDownWindow*>(g_p_display_manager->m_p_modal_root);
    ASSERT_NE(list, nullptr);
    ViewEvent e;
    e.m_type = kViewEventClick;
    e.m_id = list->m_id + 1 + 2;
    list->OnEvent(e);
  });
  Click(&view, online::kCustomizeKindId);
  EXPECT_EQ(view.m_categories[kPartsAvatar].state.sub_kind, 2);
  EXPECT_EQ(Listed(view, kPartsAvatar), (std::vector<int>{13}));
  EXPECT_STREQ(view.m_categories[kPartsAvatar].kind_pull_down->m_caption, "アイテム"_sj);
  Close(view);
}

TEST_F(CustomizeView, PickedBackgroundIsTakenOnTheNextTick) {
  COnlineSceneCustomizeView view;
  Open(view);
  Click(&view, online::kCustomizeColourId + 0);
  ASSERT_EQ(Listed(view, kPartsBackground), (std::vector<int>{70}));
  Check(view, kPartsBackground, 0);
  EXPECT_EQ(Worn(), (std::vector<int>{4, 72, 12}));
  view.Tick(0.0f);
  EXPECT_EQ(Worn(), (std::vector<int>{4, 70, 12}));
  EXPECT_EQ(view.m_categories[kPartsAvatar].list->m_parts_base, 70);
  EXPECT_EQ(view.m_categories[kPartsPlate].list->m_parts_base, 70);
  Close(view);
}

TEST_F(CustomizeView, ResetUnchecksEverythingAndRestoresTheWornParts) {
  COnlineSceneCustomizeView view;
  Open(view);
  Click(&view, online::kCustomizeColourId + 3);
  Check(view, kPartsBackground, 0);
  view.Tick(0.0f);
  ASSERT_EQ(Worn(), (std::vector<int>{4, 71, 12}));
  Click(&view, online::kCustomizeResetId);
  EXPECT_EQ(Worn(), (std::vector<int>{4, 72, 12}));
  EXPECT_EQ(Listed(view, kPartsBackground), (std::vector<int>{71}));
  EXPECT_EQ(Listed(view, kPartsAvatar), (std::vector<int>{12}));
  EXPECT_EQ(Listed(view, kPartsPlate), (std::vector<int>{3, 4}));
  EXPECT_EQ(view.m_categories[kPartsAvatar].list->m_parts_base, 72);
  view.Tick(0.0f);
  EXPECT_EQ(Worn(), (std::vector<int>{4, 72, 12})) << "nothing checked until the player picks again";
  Close(view);
}

TEST_F(CustomizeView, CancelPutsTheWornPartsBack) {
  COnlineSceneCustomizeView view;
  Open(view);
  Click(&view, online::kCustomizeColourId + 0);
  Check(view, kPartsBackground, 0);
  view.Tick(0.0f);
  ASSERT_EQ(Worn(), (std::vector<int>{4, 70, 12}));
  const int depth = m_->ring().top();
  g_modalCancel = 0;
  view.OnCancel();
  EXPECT_EQ(Worn(), (std::vector<int>{4, 72, 12}));
  EXPECT_EQ(g_modalCancel, 1);
  EXPECT_EQ(m_->ring().top(), depth - 1);
  Close(view);
}

TEST_F(CustomizeView, OkSendsPlateBackgroundAvatar) {
  Wear(3, 72, 12);
  COnlineSceneCustomizeView view;
  Open(view);
  Click(&view, online::kCustomizeColourId + 0);
  Check(view, kPartsBackground, 0);
  view.Tick(0.0f);
  const int depth = m_->ring().top();
  view.OnOk();
  EXPECT_EQ(steps_.calls().back(), "RunChangeUserCustomize 8");
  EXPECT_EQ(steps_.last_request(), (std::vector<uint8_t>{0x03, 0x00, 0x46, 0x00, 0x0C, 0x00, 0x00, 0x00}));
  EXPECT_EQ(m_->ring().top(), depth - 1) << "the scene is popped";
  Close(view);
}

TEST_F(CustomizeView, FailedChangeKeepsTheScreenOpen) {
  steps_.Fail("RunChangeUserCustomize");
  COnlineSceneCustomizeView view;
  Open(view);
  const int depth = m_->ring().top();
  g_modalResult = 0;
  view.OnOk();
  EXPECT_EQ(m_->ring().top(), depth);
  EXPECT_EQ(g_modalResult, 0);
  EXPECT_EQ(m_->GetAbort(), 0);
  Close(view);
}

TEST_F(CustomizeView, FailedPartsLoadAborts) {
  steps_.Fail("RunGetUserParts");
  COnlineSceneCustomizeView view;
  g_modalCancel = 0;
  Open(view);
  EXPECT_EQ(m_->GetAbort(), 1);
  EXPECT_EQ(g_modalCancel, 1);
  EXPECT_EQ(view.m_p_container, nullptr);
  Close(view);
}

// The background tab on the worn colour with the plate preview, whose
// background, avatar and plate pictures come through the online atlas as
// in the mode.
// A colour button is a member of the colour group: the press shows its
// hovered picture in the next frame, and the release checks it and shows
// the checked picture in the frame after.
TEST_F(CustomizeView, PressOnAColourButtonShowsInTheNextPresentedFrame) {
  COnlineSceneCustomizeView view;
  Open(view);
  COrvexStrButton* colour = view.m_categories[kPartsBackground].colour_buttons[3];
  ASSERT_NE(colour, nullptr);
  ASSERT_FALSE(colour->DownBit()) << "the worn background's colour is 5";
  ExpectPressShowsInTheNextFrame(h_, colour, /*release_over=*/true);
  Close(view);
}

TEST_F(CustomizeView, GoldenBackgroundTabWithThePreview) {
  const ScopedOnlineAtlas atlas;
  ASSERT_TRUE(atlas.up());
  h_->display()->m_back_buffer.Clear();
  COnlineSceneCustomizeView view;
  Open(view);
  ShowOnlineFrame(m_.get(), true);
  const GoldenFrame f = CheckGoldenFrame("Customize", h_->display(), 1920, 1080,
                                         "37535c816df2faa9ee60e4656a835a361510792f008f98167fca2ef1afe47863");
  ShowOnlineFrame(m_.get(), false);
  // The avatar's figure stands in the preview's middle over the
  // background's grid beside it.
  const IntRect preview = view.m_p_preview_sprite->GetAbsoluteRect();
  const COrvexSurface* drawn = view.m_p_preview_sprite->m_p_own_surface;
  EXPECT_EQ(f.At(preview.x + 112, preview.y + 100), drawn->m_pixels[100 * drawn->m_pitch + 112]);
  EXPECT_NE(f.At(preview.x + 112, preview.y + 100), f.At(preview.x + 24, preview.y + 100));
  // Another background (70, whose picture differs from 72's) redraws the
  // preview on the next tick: the grid beside the figure changes, the figure
  // stays.
  const uint32_t figure = drawn->m_pixels[100 * drawn->m_pitch + 112];
  const uint32_t grid = drawn->m_pixels[100 * drawn->m_pitch + 24];
  Click(&view, online::kCustomizeColourId + 0);
  Check(view, kPartsBackground, 0);
  view.Tick(0.0f);
  EXPECT_EQ(drawn->m_pixels[100 * drawn->m_pitch + 112], figure);
  EXPECT_NE(drawn->m_pixels[100 * drawn->m_pitch + 24], grid);
  Close(view);
}

}  // namespace
}  // namespace orvex::test
