/*
 * Builds the customisation screen and edits the player's parts directly in the profile bytes of
 * g_game_data. BindProfile copies the worn parts first, so that Reset and Cancel can write them
 * back. Each category keeps its own list, controls and PartsListState; RebuildList refills the
 * list and ShowCategory shows the controls of the chosen tab only. A checked entry is not reported
 * by an event: Tick polls the list through ApplySelection, which writes the part to the profile
 * and redraws the preview. OK sends what the profile holds by then.
 */
#include "online/scenes/customize_view.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/card_faces.h"
#include "graphics/skin/framed_box.h"
#include "graphics/sprites/sprite.h"
#include "graphics/view/view_event.h"
#include "graphics/widgets/param_view.h"
#include "online/scenes/guides.h"
#include "online/scenes/online_main_manager.h"
#include "online/scenes/online_steps.h"
#include "online/scenes/page_sprites.h"
#include "online/scenes/scene_views.h"
#include "platform/sj.h"
#include "ui/lists/card_image_lists.h"
#include "ui/widgets/button_styles.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/group_button.h"
#include "ui/widgets/modal_loop.h"
#include "ui/widgets/pull_down.h"
#include "ui/widgets/view_parts.h"

namespace online {
namespace {

// ---- layout (view coordinates; the category controls lie in the
// container at (237, 49)) ----
constexpr IntSize kViewSize{1024, 428};
constexpr IntRect kContainerRect{237, 49, 772, 368};
constexpr IntRect kResetRect{57, 353, 130, 36};
constexpr int kResetImageBase = 362;
// The width is exactly three tabs and two gaps: 3 x 100 + 2 x 5 = 310. The parts label ends at 263
// + 80 = 343, where this group starts.
constexpr IntRect kCategoryGroupRect{343, 12, 310, 36};
constexpr IntSize kTabSize{100, 36};
constexpr int32_t kTabGap = 5;
constexpr int kTabImageBases[kPartsCategoryCount] = {374, 386, 398};
constexpr IntRect kPartsLabelRect{263, 12, 80, 36};
constexpr int32_t kPartsLabelId = 6;
constexpr IntRect kPreviewRect{11, 38, 224, 312};
constexpr IntPoint kListAt{20, 60};
constexpr int32_t kListMarginLeft = 48;
constexpr int32_t kListMarginTop = 6;
constexpr IntRect kSubKindPanelRect{26, 19, 80, 36};
// Panel ids are this base plus the category, so 8 and 9 are used; the plates have no sub-kind
// title and get no such panel. The owned panels follow with 11 to 13, just below the colour ids
// that start at 14.
constexpr int32_t kSubKindPanelId = 8;
// These are view coordinates, unlike the sub-kind, colour and pull-down rectangles; CreateCategory
// converts them to the container's.
constexpr IntRect kOwnedPanelRects[kPartsCategoryCount] = {{804, 12, 200, 36}, {764, 12, 240, 36}, {764, 12, 240, 36}};
constexpr int32_t kOwnedPanelId = 11;
constexpr IntRect kColourGroupRect{109, 15, 373, 44};
// Eight buttons of 44 at this step fill the group exactly: 7 x 47 + 44 = 373.
constexpr int32_t kColourStep = 47;
constexpr IntSize kColourSize{44, 44};
constexpr int kColourImageBases[kCustomizeColours] = {1662, 1642, 1670, 1646, 1650, 1658, 1654, 1666};
constexpr IntRect kKindPullDownRect{106, 19, 130, 36};
constexpr int kKindImageBase = 362;
constexpr ParamViewLayout kTitleLayout{10, 60, 0, 0, 0, 1, 0};
// The owned count right-aligned after its title, in panels of 200 and 240.
constexpr ParamViewLayout kOwnedLayouts[kPartsCategoryCount] = {
    {10, 120, 0, 130, 60, 1, 0}, {10, 160, 0, 170, 60, 1, 0}, {10, 160, 0, 170, 60, 1, 0}};
constexpr int kAlignCentre = 2;
constexpr uint32_t kControlZ = 3;
constexpr uint32_t kListZ = 2;
constexpr int32_t kTitle = 8;
constexpr int32_t kOkType = 0;
constexpr int32_t kCancelType = 0;
constexpr int kGuide = 7;

const char* const kCategoryNames[kPartsCategoryCount] = {"背景"_sj, "アバター"_sj, "プレート"_sj};
const char* const kOwnedTitles[kPartsCategoryCount] = {"背景所持"_sj, "アバター所持"_sj, "プレート所持"_sj};
// Indexed by category; a null title means that no sub-kind panel is made.
const char* const kSubKindTitles[kPartsCategoryCount] = {"色"_sj, "種類"_sj, nullptr};
// Indexed by the avatars' sub_kind, which is also the row number in the pull-down.
const char* const kAvatarKinds[kCustomizeAvatarKinds] = {"武将"_sj, "動物"_sj, "アイテム"_sj, "マスコット"_sj,
                                                         "その他"_sj};

// The image groups the controls are built from, loaded around building.
constexpr int kBuildGroups[][2] = {{144, 147}, {10, 21}};

// Both ends of a range are included. Each load needs its matching release, so Open calls this with
// false on the failing path as well as on the normal one.
void LoadBuildGroups(bool load) {
  for (const auto& range : kBuildGroups) {
    for (int g = range[0]; g <= range[1]; ++g) {
      if (load) {
        LoadImageGroup(g);
      } else {
        ReleaseImageGroup(g);
      }
    }
  }
  LoadImageGroups6To9(load ? 1 : 0);
}

// Releases the graphics and detaches the view from its parent before freeing it, so the parent is
// not left holding a freed child. A null view is skipped, and a null parent skips only the
// detaching.
template <class T>
void DeleteChild(CView* parent, T** view, hvgl::IMemoryAllocator* allocator) {
  if (*view == nullptr) return;
  (*view)->ReleaseGraphics();
  if (parent != nullptr) DetachChildView(parent, *view);
  view_parts::Delete(view, allocator);
}

// Visibility and input are switched together: ApplySelection relies on a hidden list being
// disabled too.
void ShowControl(CView* view, bool shown) {
  if (view == nullptr) return;
  view->SetVisible(shown);
  view->SetEnabled(shown);
}

}  // namespace

COnlineSceneCustomizeView::COnlineSceneCustomizeView() { COnlineBaseView::SetHelpTopic(kCustomizeHelpTopic); }

COnlineSceneCustomizeView::~COnlineSceneCustomizeView() { DestroyParts(); }

// Accepts only a customisation record. Otherwise it requests a modal cancel and leaves m_p_profile
// null, which the editing and drawing methods check before they do anything. The worn parts must
// be copied here, before the first edit, since the profile itself is what gets edited.
bool COnlineSceneCustomizeView::BindProfile() {
  if (m_record.scene() != ONLINE_SCENE_CUSTOMIZE) {
    g_modalCancel = 1;
    return false;
  }
  m_p_profile = g_game_data.m_net_user.data();
  for (int c = 0; c < kPartsCategoryCount; ++c) m_worn_parts[c] = GetProfilePart(m_p_profile, c);
  return true;
}

void COnlineSceneCustomizeView::Open() {
  m_category = 0;
  const bool bound = BindProfile();
  LoadBuildGroups(true);
  Layout(kViewSize, true);
  // The owned parts are fetched before any list is built from them. On failure the image groups
  // are released and the screen is cancelled and aborted, but the base view is still opened; no
  // controls exist in that case.
  if (bound && !GetOnlineSteps().RunGetUserParts()) {
    LoadBuildGroups(false);
    g_modalCancel = 1;
    AbortOnline();
    COnlineBaseView::Open();
    return;
  }
  m_p_container = NewContainerView(m_p_allocator, kContainerRect, m_z, this);
  // An unbound screen gets its frame, tabs and reset button but no categories, because
  // CreateCategory reads both the profile and the container.
  if (bound && m_p_container != nullptr) {
    for (int c = 0; c < kPartsCategoryCount; ++c) CreateCategory(c);
    ShowCategory();
  }
  m_p_preview_sprite = NewBoxSprite(m_p_allocator, kPreviewRect, m_z + kControlZ, this);
  m_p_parts_label =
      NewTitlePanel(m_p_allocator, kPartsLabelRect, kPartsLabelId, m_z + 1, kTitleLayout, this, "パーツ"_sj);
  if (m_p_parts_label != nullptr) m_p_parts_label->SetVisible(true);
  m_p_category_frame = NewBoxSprite(m_p_allocator, kCategoryGroupRect, m_z + 1, this);
  if (m_p_category_frame != nullptr && m_p_category_frame->m_p_own_surface != nullptr) {
    DrawStandardPanelFrame(m_p_category_frame->m_p_own_surface, 0, 0, kCategoryGroupRect.w, kCategoryGroupRect.h);
    m_p_category_frame->SetVisible(true);
  }
  m_p_reset_button = view_parts::New<COrvexStrNarButton>(m_p_allocator);
  if (m_p_reset_button != nullptr) {
    SetupStrButton(this, m_z + kControlZ, m_p_reset_button, kResetRect, kCustomizeResetId, m_p_allocator);
    SetStrButtonImagesFromBase(kResetImageBase, m_p_reset_button);
    m_p_reset_button->SetCaption("初期化"_sj, nullptr, kAlignCentre);
    m_p_reset_button->SetVisible(true);
    m_p_reset_button->SetClickable(true);
  }
  m_p_category_group = view_parts::New<CGroupButton>(m_p_allocator);
  if (m_p_category_group != nullptr) {
    m_p_category_group->Setup(kPartsCategoryCount, m_p_allocator, m_z + kControlZ, kCategoryGroupRect, this);
    AttachChildView(m_p_category_group, this);
    for (int c = 0; c < kPartsCategoryCount; ++c) {
      COrvexStrButton* tab = view_parts::New<COrvexStrButton>(m_p_allocator);
      m_p_category_tabs[c] = tab;
      if (tab == nullptr) continue;
      SetupStrButton(m_p_category_group, m_z + kControlZ, tab, {(kTabSize.w + kTabGap) * c, 0, kTabSize.w, kTabSize.h},
                     kCustomizeTabId + c, m_p_allocator);
      SetStrButtonImagesFromBase(kTabImageBases[c], tab);
      tab->SetCaption(kCategoryNames[c], nullptr, kAlignCentre);
      m_p_category_group->AddMember(tab);
      tab->SetVisible(true);
      tab->SetClickable(true);
    }
    // No click has happened yet, so the first tab is put into its pressed state by hand to agree
    // with m_category = 0.
    if (m_p_category_tabs[0] != nullptr) {
      m_p_category_tabs[0]->ShowPressed(true);
      m_p_category_tabs[0]->m_flags |= kViewOpenOrPressed;
      m_p_category_group->Select(m_p_category_tabs[0], 0);
    }
  }
  LoadBuildGroups(false);
  COnlineBaseView::Open();
  SetOnlineTitle(m_p_manager, kTitle);
  SetOnlineHelpButton(m_p_manager, true);
  if (m_p_manager != nullptr && m_p_manager->m_p_help != nullptr) m_p_manager->m_p_help->SetClickable(true);
  SetOnlineButtons(m_p_manager, kOkType, kCancelType);
  OnOpened();
  // The guide is skipped when the session was aborted or a cancel is pending, for example after
  // BindProfile refused the record.
  if (m_p_manager != nullptr && !m_p_manager->GetAbort() && g_modalCancel == 0) RunGuide(kGuide);
}

// Needs a container and a bound profile. The list starts with no entries and is filled by
// RebuildList further down; the background and avatar categories then get their own chooser for
// the sub-kind.
void COnlineSceneCustomizeView::CreateCategory(int c) {
  PartsCategory& cat = m_categories[c];
  const uint32_t z = m_p_container->m_z;
  // The list's constructor takes arguments, so it is built in place in a block from the view's
  // allocator. With no allocator or no memory the list stays null, and the methods that use it
  // test for that.
  void* block = m_p_allocator != nullptr ? m_p_allocator->Alloc(static_cast<int>(sizeof(CRecordCardPartsImageListCtrl)),
                                                                &view_parts::kPartTag)
                                         : nullptr;
  if (block != nullptr) {
    const IntPoint at = kListAt;
    // The first argument is the profile's background whatever the category is, not the part of
    // category c.
    cat.list = ::new (block) CRecordCardPartsImageListCtrl(
        GetProfilePart(m_p_profile, kPartsBackground), z + kListZ, &at, 0, cat.state.entries.data(), nullptr, nullptr,
        m_p_container, m_p_allocator, kListMarginLeft, kListMarginTop);
    AttachChildView(cat.list, m_p_container);
  }
  if (kSubKindTitles[c] != nullptr) {
    cat.sub_kind_panel = NewTitlePanel(m_p_allocator, kSubKindPanelRect, kSubKindPanelId + c, z + 1, kTitleLayout,
                                       m_p_container, kSubKindTitles[c]);
  }
  // Moves the rectangle from view to container coordinates. For the backgrounds 804 - 237 = 567
  // and 12 - 49 = -37, so the panel lies above the container's top edge, level with the tabs.
  const IntRect owned{kOwnedPanelRects[c].x - kContainerRect.x, kOwnedPanelRects[c].y - kContainerRect.y,
                      kOwnedPanelRects[c].w, kOwnedPanelRects[c].h};
  cat.owned_panel =
      NewTitlePanel(m_p_allocator, owned, kOwnedPanelId + c, z + 1, kOwnedLayouts[c], m_p_container, kOwnedTitles[c]);
  // Must come before the count is written, since it fills cat.state. The count is written just
  // this once; later rebuilds change the colour or kind and leave the owned panel alone.
  RebuildList(c, true);
  if (cat.owned_panel != nullptr) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", cat.state.owned_count);
    cat.owned_panel->SetValueText(text);
  }
  if (c == kPartsBackground) {
    cat.colour_group = view_parts::New<CGroupButton>(m_p_allocator);
    if (cat.colour_group != nullptr) {
      cat.colour_group->Setup(kCustomizeColours, m_p_allocator, z + kControlZ, kColourGroupRect, m_p_container);
      AttachChildView(cat.colour_group, m_p_container);
      for (int i = 0; i < kCustomizeColours; ++i) {
        COrvexStrButton* b = view_parts::New<COrvexStrButton>(m_p_allocator);
        cat.colour_buttons[i] = b;
        if (b == nullptr) continue;
        SetupStrButton(cat.colour_group, z + kControlZ, b, {kColourStep * i, 0, kColourSize.w, kColourSize.h},
                       kCustomizeColourId + i, m_p_allocator);
        SetStrButtonImagesFromBase(kColourImageBases[i], b);
        b->SetCaption("", nullptr, kAlignCentre);
        cat.colour_group->AddMember(b);
        b->SetClickable(true);
      }
      // sub_kind indexes the buttons directly, so it must lie in 0 to 7 here. The matching button
      // is pressed by hand, as with the first tab.
      if (COrvexStrButton* b = cat.colour_buttons[cat.state.sub_kind]) {
        b->ShowPressed(true);
        b->m_flags |= kViewOpenOrPressed;
        cat.colour_group->Select(b, 0);
      }
    }
  }
  if (c == kPartsAvatar) {
    cat.kind_pull_down = view_parts::New<CPullDownButton>(m_p_allocator);
    if (cat.kind_pull_down != nullptr) {
      cat.kind_pull_down->Create(m_p_container, z + kControlZ, kKindPullDownRect, kCustomizeKindId, m_p_allocator, 0);
      SetStrButtonImagesFromBase(kKindImageBase, cat.kind_pull_down);
      AttachChildView(cat.kind_pull_down, m_p_container);
      cat.kind_pull_down->m_flags |= kButtonClickable;
    }
  }
}

// Builds the entries for the state's current sub_kind, passing the part the profile holds now, and
// hands them to the list. The first build passes search = true; a change of colour or kind passes
// false. The value BuildPartsList returns becomes the scroll position, which is skipped for an
// empty list.
void COnlineSceneCustomizeView::RebuildList(int c, bool search) {
  PartsCategory& cat = m_categories[c];
  const int checked = BuildPartsList(c, search, GetProfilePart(m_p_profile, c), cat.state);
  if (cat.list == nullptr) return;
  cat.list->SetEntries(cat.state.entry_count, cat.state.entries.data());
  if (cat.state.entry_count > 0) cat.list->SetScrollPosition(checked);
}

// Takes the tree down from the leaves: buttons leave their group before the group goes, and the
// category controls go before the container that is their parent. Close and the destructor both
// call this, so a part already deleted must be null by the second run. Categories without colours
// or a pull-down simply have null pointers here.
void COnlineSceneCustomizeView::DestroyParts() {
  for (COrvexStrButton*& tab : m_p_category_tabs) {
    if (tab != nullptr && m_p_category_group != nullptr) m_p_category_group->RemoveMember(tab);
    DeleteChild(m_p_category_group, &tab, m_p_allocator);
  }
  DeleteChild(this, &m_p_reset_button, m_p_allocator);
  DeleteChild(this, &m_p_category_group, m_p_allocator);
  DetachPageSprite(m_p_category_frame);
  DeleteBoxSprite(&m_p_category_frame, m_p_allocator);
  DeleteParamPanel(&m_p_parts_label, this, m_p_allocator);
  DetachPageSprite(m_p_preview_sprite);
  DeleteBoxSprite(&m_p_preview_sprite, m_p_allocator);
  for (PartsCategory& cat : m_categories) {
    for (COrvexStrButton*& b : cat.colour_buttons) {
      if (b != nullptr && cat.colour_group != nullptr) cat.colour_group->RemoveMember(b);
      DeleteChild(cat.colour_group, &b, m_p_allocator);
    }
    DeleteChild(m_p_container, &cat.colour_group, m_p_allocator);
    DeleteChild(m_p_container, &cat.kind_pull_down, m_p_allocator);
    DeleteParamPanel(&cat.owned_panel, m_p_container, m_p_allocator);
    DeleteParamPanel(&cat.sub_kind_panel, m_p_container, m_p_allocator);
    DeleteChild(m_p_container, &cat.list, m_p_allocator);
  }
  DeleteContainerView(&m_p_container, m_p_allocator);
}

void COnlineSceneCustomizeView::Close() {
  DestroyParts();
  COnlineBaseView::Close();
  ReleaseGraphics();
}

void COnlineSceneCustomizeView::OnOpened() {
  if (m_p_manager != nullptr) {
    // Cancel pops this scene, so it is clickable only when there is a scene below to return to.
    if (m_p_manager->m_p_cancel != nullptr) m_p_manager->m_p_cancel->SetClickable(m_p_manager->HasSceneBelow());
    if (m_p_manager->m_p_ok != nullptr) m_p_manager->m_p_ok->SetClickable(true);
  }
  DrawPreview();
}

// Works from m_category and the view's own visible flag, so it has to run again whenever either
// changes, or when a rebuilt list may have become empty or filled. A list without entries is
// hidden and disabled while the panels and choosers around it stay, so the player can still pick
// another colour or kind.
void COnlineSceneCustomizeView::ShowCategory() {
  const bool visible = (m_flags & kViewVisible) != 0;
  for (int c = 0; c < kPartsCategoryCount; ++c) {
    PartsCategory& cat = m_categories[c];
    const bool shown = c == m_category && visible;
    ShowControl(cat.list, shown && cat.state.entry_count > 0);
    ShowControl(cat.sub_kind_panel, shown);
    ShowControl(cat.owned_panel, shown);
    ShowControl(cat.colour_group, shown);
    for (COrvexStrButton* b : cat.colour_buttons) ShowControl(b, shown);
    ShowControl(cat.kind_pull_down, shown);
  }
  PartsCategory& avatars = m_categories[kPartsAvatar];
  if (avatars.kind_pull_down != nullptr) {
    // The clamp keeps the name lookup inside the five kinds whatever sub_kind holds.
    const int kind = std::clamp(avatars.state.sub_kind, 0, kCustomizeAvatarKinds - 1);
    avatars.kind_pull_down->SetCaption(kAvatarKinds[kind], nullptr, kAlignCentre);
  }
}

// Takes the first entry that is checked, enabled and has an item, and makes it the profile's part.
// For example, if the profile holds avatar 12 and the entry for 15 is checked, 15 is written and
// the preview redrawn; on the next tick the ids match and nothing happens.
void COnlineSceneCustomizeView::ApplySelection() {
  if (m_p_profile == nullptr) return;
  PartsCategory& cat = m_categories[m_category];
  // A list that ShowCategory disabled, because it is empty or the screen is hidden, must not
  // change the profile.
  if (cat.list == nullptr || (cat.list->m_flags & kViewEnabled) == 0) return;
  const int count = std::min(cat.state.entry_count, kPartsListCapacity);
  for (int i = 0; i < count; ++i) {
    ListEntry& e = cat.state.entries[static_cast<size_t>(i)];
    if (e.checked == 0 || e.item == nullptr || e.enabled == 0) continue;
    const int32_t id = GetPartId(static_cast<const CNetParts*>(e.item));
    // This runs on every tick, so returning for an unchanged part avoids redrawing the preview
    // each time.
    if (id < 0 || id == GetProfilePart(m_p_profile, m_category)) return;
    SetProfilePart(m_p_profile, m_category, static_cast<uint16_t>(id));
    e.checked = 1;
    DrawPreview();
    if (m_category == kPartsBackground) GiveListsBackground();
    return;
  }
}

// Passes the new background to the avatar and plate lists. The loop starts at the avatars because
// the background list does not take it.
void COnlineSceneCustomizeView::GiveListsBackground() {
  if (m_p_profile == nullptr) return;
  const int32_t background = GetProfilePart(m_p_profile, kPartsBackground);
  for (int c = kPartsAvatar; c < kPartsCategoryCount; ++c) {
    if (m_categories[c].list != nullptr) m_categories[c].list->SetPartsBase(background);
  }
}

// Redraws the whole plate from the profile, so callers must write the parts first. The surface is
// cleared beforehand so that nothing of the previous plate shows through. The sprite follows the
// view's visible flag, which lets this run while the screen is hidden.
void COnlineSceneCustomizeView::DrawPreview() {
  if (m_p_preview_sprite == nullptr || m_p_profile == nullptr) return;
  COrvexSurface* surface = m_p_preview_sprite->m_p_own_surface;
  if (surface != nullptr) {
    surface->Clear();
    DrawNetUserRecordPanel(surface, m_p_profile);
  }
  m_p_preview_sprite->SetVisible((m_flags & kViewVisible) != 0);
}

void COnlineSceneCustomizeView::Tick(float seconds) {
  ApplySelection();
  COnlineBaseView::Tick(seconds);
}

// Lets the player pick a kind, offering as enabled only those in which a part is owned. A result
// outside the rows or on a disabled row leaves the list as it was. ShowCategory follows the
// rebuild to update the caption and to show or hide the list.
void COnlineSceneCustomizeView::ChooseAvatarKind() {
  PartsCategory& cat = m_categories[kPartsAvatar];
  if (cat.kind_pull_down == nullptr) return;
  PullDownEntry rows[kCustomizeAvatarKinds];
  for (int k = 0; k < kCustomizeAvatarKinds; ++k) {
    rows[k].text = kAvatarKinds[k];
    rows[k].enabled = OwnsPartOfSubKind(kPartsAvatar, k) ? 1 : 0;
  }
  const int chosen = cat.kind_pull_down->ChooseEntry(rows, kCustomizeAvatarKinds);
  if (chosen < 0 || chosen >= kCustomizeAvatarKinds || rows[chosen].enabled == 0) return;
  cat.state.sub_kind = chosen;
  RebuildList(kPartsAvatar, false);
  ShowCategory();
}

// Handles clicks on this screen's own ids and returns 1 for them; other events go to the base
// view. Tabs and colours are told apart by id range: id 4 is tab 4 - 3 = 1, the avatars, and id 16
// is colour 16 - 14 = 2.
int COnlineSceneCustomizeView::OnEvent(const ViewEvent& event) {
  if (event.m_type != kViewEventClick) return COnlineBaseView::OnEvent(event);
  const int32_t id = event.m_id;
  if (id == kCustomizeResetId) {
    if (m_p_profile == nullptr) return 1;
    for (int c = 0; c < kPartsCategoryCount; ++c) {
      SetProfilePart(m_p_profile, c, m_worn_parts[c]);
      PartsCategory& cat = m_categories[c];
      const int count = std::min(cat.state.entry_count, kPartsListCapacity);
      // The checks have to be cleared as well as the profile restored. An entry left checked would
      // be picked up by ApplySelection on the next tick and would undo the reset.
      for (int i = 0; i < count; ++i) cat.state.entries[static_cast<size_t>(i)].checked = 0;
      if (cat.list != nullptr) cat.list->SetEntries(cat.state.entry_count, cat.state.entries.data());
    }
    DrawPreview();
    GiveListsBackground();
    return 1;
  }
  if (id >= kCustomizeTabId && id < kCustomizeTabId + kPartsCategoryCount) {
    m_category = id - kCustomizeTabId;
    ShowCategory();
    return 1;
  }
  if (id >= kCustomizeColourId && id < kCustomizeColourId + kCustomizeColours) {
    // Colours belong to the backgrounds, so their state is changed directly instead of going
    // through m_category.
    m_categories[kPartsBackground].state.sub_kind = id - kCustomizeColourId;
    RebuildList(kPartsBackground, false);
    ShowCategory();
    return 1;
  }
  if (id == kCustomizeKindId) {
    ChooseAvatarKind();
    return 1;
  }
  return COnlineBaseView::OnEvent(event);
}

// The profile already holds the choice, so success only has to close the scene and set the modal
// result.
void COnlineSceneCustomizeView::OnOk() {
  if (m_p_profile == nullptr) return;
  // The record takes plate, background, avatar, which is not the order of the categories; swapping
  // arguments would send the wrong parts.
  const CustomizeRecord record =
      BuildCustomizeRecord(GetProfilePart(m_p_profile, kPartsPlate), GetProfilePart(m_p_profile, kPartsBackground),
                           GetProfilePart(m_p_profile, kPartsAvatar));
  // A failed change keeps the screen open: the player may try again.
  if (!GetOnlineSteps().RunChangeUserCustomize(record.data(), kCustomizeRecordBytes)) return;
  if (m_p_manager != nullptr) m_p_manager->PopScene();
  g_modalResult = 1;
  COnlineBaseView::OnOk();
}

// Edits went straight into the profile, so closing alone would keep them; the worn parts are
// written back first. Nothing is sent.
void COnlineSceneCustomizeView::OnCancel() {
  if (m_p_profile != nullptr) {
    for (int c = 0; c < kPartsCategoryCount; ++c) SetProfilePart(m_p_profile, c, m_worn_parts[c]);
  }
  if (m_p_manager != nullptr) m_p_manager->PopScene();
  g_modalCancel = 1;
  COnlineBaseView::OnCancel();
}

void COnlineSceneCustomizeView::SetVisible(bool visible) {
  // The base call comes first because ShowCategory, at the end, reads the view's visible flag. The
  // frame and the preview are plain sprites that ShowCategory does not cover, so they are switched
  // here.
  COnlineBaseView::SetVisible(visible);
  if (m_p_category_frame != nullptr) m_p_category_frame->SetVisible(visible);
  if (m_p_preview_sprite != nullptr) m_p_preview_sprite->SetVisible(visible && m_p_profile != nullptr);
  ShowCategory();
}

int COnlineSceneCustomizeView::AttachSprites() {
  AttachPageSprite(m_p_category_frame);
  AttachPageSprite(m_p_preview_sprite);
  return COnlineBaseView::AttachSprites();
}

// Undoes AttachSprites in reverse: the base's sprites first, then the preview, then the frame.
int COnlineSceneCustomizeView::DetachSprites() {
  const int r = COnlineBaseView::DetachSprites();
  DetachPageSprite(m_p_preview_sprite);
  DetachPageSprite(m_p_category_frame);
  return r;
}

void RunCustomizeView(COnlineMainManager* manager) {
  if (manager == nullptr) return;
  // The view lives on this stack frame, so the manager must be done with it when RunView returns;
  // the destructor then removes any parts that are left.
  COnlineSceneCustomizeView view;
  manager->RunView(view);
}

}  // namespace online
