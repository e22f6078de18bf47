/*
 * Shows the card collection one page of 18 cells at a time, with tabs and nav buttons to change
 * the page. Open fetches the user's cards, builds the widgets and calls Redraw, which draws the
 * page that m_block and m_tab select. A click on a tab or nav button changes these two and
 * redraws; a click on an obtained card runs the details dialog. The view owns its widgets, sprites
 * and state surfaces and gives them up in DestroyParts, which both Close and the destructor call.
 */
#include "online/scenes/collection_view.h"

#include <algorithm>
#include <cstdio>

#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/card_faces.h"
#include "graphics/skin/framed_box.h"
#include "graphics/skin/labels.h"
#include "graphics/sprites/sprite.h"
#include "graphics/view/view_event.h"
#include "graphics/widgets/param_view.h"
#include "online/scenes/online_main_manager.h"
#include "online/scenes/online_steps.h"
#include "online/scenes/page_sprites.h"
#include "online/scenes/scene_views.h"
#include "platform/sj.h"
#include "ui/lists/card_details_dialog.h"
#include "ui/widgets/button_styles.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/group_button.h"
#include "ui/widgets/image_button.h"
#include "ui/widgets/modal_loop.h"
#include "ui/widgets/view_parts.h"

namespace online {
namespace {

// ---- layout (container coordinates: scene x + 80) ----
constexpr IntSize kViewSize{1024, 428};
// Reaches 80 pixels past the view on both sides: 1024 + 2 × 80 = 1184.
constexpr IntRect kContainerRect{-80, 0, 1184, 428};
constexpr int32_t kShift = 80;
constexpr IntRect kCountPanel{1 + kShift, 15, 160, 36};
constexpr ParamViewLayout kCountLayout{10, 60, 2, 80, 80, 1, 0};
constexpr int32_t kCountPanelId = 1;
struct NavPlace {
  int32_t x;
  int image_base;
};
// Indexed by CollectionNav (previous, next, first, last), so the order must match that enum. On
// screen the x values put them as first, previous, next, last.
constexpr NavPlace kNavs[kCollectionNavCount] = {{72, 1626}, {912, 1630}, {37, 1618}, {947, 1622}};
constexpr int32_t kNavY = 62;
constexpr IntSize kNavSize{40, 36};
constexpr IntRect kTabFrame{107 + kShift, 62, 810, 36};
constexpr IntPoint kTabGroupAt{112 + kShift, 62};
constexpr IntSize kTabSize{100, 36};
constexpr int kFirstTabBase = 374;
constexpr int kMiddleTabBase = 386;
constexpr int kLastTabBase = 398;
constexpr int kCellColumns = 9;
constexpr IntPoint kCardAt{35 + kShift, 118};
constexpr IntSize kCardSize{90, 128};
constexpr IntPoint kPlateAt{32 + kShift, 222};
constexpr IntSize kPlateSize{96, 24};
constexpr IntPoint kNameAt{40 + kShift, 223};
constexpr IntSize kNameSize{80, 20};
constexpr IntPoint kCellStep{108, 148};
constexpr int kFaceSizeClass = 0;
constexpr int kCardBackPart = 1613;
constexpr int kFrameGroup = 111;
constexpr int kCardGroup = 112;
constexpr int kHoverFrameFirst = 1793;
constexpr int kHoverFrameLast = 1801;
constexpr uint32_t kNeutralTint = 0x40404040;
constexpr uint32_t kHoverTint = 0x40606060;
constexpr uint8_t kOpaque = 255;
constexpr int kOpBlend = 2;
constexpr int kOpBlendMax = 3;
constexpr int kStretched = 1;
constexpr int kAlignCentre = 2;
constexpr int32_t kTitle = 13;
constexpr int32_t kNoButton = -1;
constexpr int32_t kCancelType = 0;
// The plates and names lie over the cards' lower edge.
constexpr uint32_t kButtonZ = 3;
constexpr uint32_t kPlateZ = 4;
constexpr uint32_t kNameZ = 5;

// Fills rows of nine from the left. Cell 10 is column 1, row 1, so its card lies at (115 + 108,
// 118 + 148) = (223, 266).
IntPoint CellPlace(IntPoint first, int cell) {
  return {first.x + kCellStep.x * (cell % kCellColumns), first.y + kCellStep.y * (cell / kCellColumns)};
}

// Detaches the child before deleting it, so that the parent keeps no pointer to a freed view. A
// null view is skipped, which lets DestroyParts run over parts that were never created.
template <class T>
void DeleteChild(CView* parent, T** view, hvgl::IMemoryAllocator* allocator) {
  if (*view == nullptr) return;
  (*view)->ReleaseGraphics();
  if (parent != nullptr) DetachChildView(parent, *view);
  view_parts::Delete(view, allocator);
}

void SetShown(COrvexSprite* sprite, bool shown) {
  if (sprite != nullptr) sprite->SetVisible(shown);
}

}  // namespace

COnlineSceneCollectionView::COnlineSceneCollectionView() {
  for (ListEntry& e : m_list_entries) e = {nullptr, 1, 0};
  COnlineBaseView::SetHelpTopic(kCollectionHelpTopic);
}

COnlineSceneCollectionView::~COnlineSceneCollectionView() { DestroyParts(); }

// The card count must be set before this call: the count panel, the clickable states and the cells
// depend on it. The parts have to exist before Redraw fills them.
void COnlineSceneCollectionView::Open() {
  m_tab = 0;
  m_block = 0;
  // A failed fetch aborts; the view is still built and the base's Run
  // closes it without a loop.
  if (!GetOnlineSteps().RunGetUserCardGet()) AbortOnline();
  Layout(kViewSize, true);
  CreateParts();
  // The number of cards the user has over the number of cards in the collection, such as "37/200".
  if (m_p_count_panel != nullptr) {
    char text[32];
    std::snprintf(text, sizeof text, "%d/%d", static_cast<int>(GetNetUserCardGetElement()->count()),
                  static_cast<int>(m_card_count));
    m_p_count_panel->SetValueText(text);
  }
  COnlineBaseView::Open();
  SetOnlineTitle(m_p_manager, kTitle);
  SetOnlineHelpButton(m_p_manager, true);
  // Cancel is the one button on offer here; OnCancel then pops the scene.
  SetOnlineButtons(m_p_manager, kNoButton, kCancelType);
  if (m_p_manager != nullptr && m_p_manager->m_p_cancel != nullptr) m_p_manager->m_p_cancel->SetClickable(true);
  Redraw();
}

// Without a container nothing else is built and the part pointers stay as they were, so the other
// methods check them for null. Children take their depth from the container's z, with larger
// offsets for what must lie over the cards.
void COnlineSceneCollectionView::CreateParts() {
  m_p_container = NewContainerView(m_p_allocator, kContainerRect, m_z, this);
  if (m_p_container == nullptr) return;
  const uint32_t z = m_p_container->m_z;
  m_p_count_panel =
      NewTitlePanel(m_p_allocator, kCountPanel, kCountPanelId, z + 1, kCountLayout, m_p_container, "取得済"_sj);
  if (m_p_count_panel != nullptr) m_p_count_panel->SetVisible(true);

  for (int c = 0; c < kCollectionCells; ++c) {
    const IntPoint plate = CellPlace(kPlateAt, c);
    m_p_plate_sprites[c] =
        NewBoxSprite(m_p_allocator, {plate.x, plate.y, kPlateSize.w, kPlateSize.h}, z + kPlateZ, m_p_container);
    DrawBoxFrame(m_p_plate_sprites[c], kPlateFrame);
    const IntPoint name = CellPlace(kNameAt, c);
    m_p_name_sprites[c] =
        NewTextSprite(m_p_allocator, {name.x, name.y, kNameSize.w, kNameSize.h}, z + kNameZ, m_p_container);
    // The view owns these surfaces. The button merely gets them through SetButtonStateSurfaces, so
    // they have to outlive it.
    for (COrvexSurface*& s : m_state_surfaces[c]) s = NewOwnedSurface(kCardSize.w, kCardSize.h, m_p_allocator);
    COrvexButton* button = view_parts::New<COrvexButton>(m_p_allocator);
    m_p_card_buttons[c] = button;
    if (button == nullptr) continue;
    const IntPoint at = CellPlace(kCardAt, c);
    // The id is the base plus the cell index, and OnEvent subtracts the base to find the cell
    // again. Tabs and nav buttons work the same way, so the three id ranges must not overlap.
    SetupWidget(m_p_allocator, kCollectionCardId + c, {at.x, at.y, kCardSize.w, kCardSize.h}, button, z + kButtonZ,
                m_p_container);
    AttachChildView(button, m_p_container);
  }

  m_p_tab_frame = NewBoxSprite(m_p_allocator, kTabFrame, z + 1, m_p_container);
  if (m_p_tab_frame != nullptr && m_p_tab_frame->m_p_own_surface != nullptr) {
    DrawStandardPanelFrame(m_p_tab_frame->m_p_own_surface, 0, 0, kTabFrame.w, kTabFrame.h);
    m_p_tab_frame->SetVisible(true);
  }
  // The tab styles 374..409 are groups 10..21: the caption buttons copy
  // their state pictures while they are set up.
  LoadImageGroups6To9(1);
  LoadImageGroups10To21(1);
  m_p_tab_group = view_parts::New<CGroupButton>(m_p_allocator);
  if (m_p_tab_group != nullptr) {
    m_p_tab_group->Setup(kCollectionTabs, m_p_allocator, z + kButtonZ,
                         {kTabGroupAt.x, kTabGroupAt.y, kTabSize.w * kCollectionTabs, kTabSize.h}, m_p_container);
    AttachChildView(m_p_tab_group, m_p_container);
    for (int t = 0; t < kCollectionTabs; ++t) {
      COrvexStrButton* tab = view_parts::New<COrvexStrButton>(m_p_allocator);
      m_p_tab_buttons[t] = tab;
      if (tab == nullptr) continue;
      // Placed relative to the group, not the container: tab 3 starts at x = 300 inside it.
      SetupStrButton(m_p_tab_group, z + kButtonZ, tab, {kTabSize.w * t, 0, kTabSize.w, kTabSize.h},
                     kCollectionTabId + t, m_p_allocator);
      // The two end tabs have pictures of their own; the six between them share one set.
      SetStrButtonImagesFromBase(t == 0 ? kFirstTabBase : (t == kCollectionTabs - 1 ? kLastTabBase : kMiddleTabBase),
                                 tab);
      m_p_tab_group->AddMember(tab);
      tab->SetVisible(true);
    }
  }
  for (int i = 0; i < kCollectionNavCount; ++i) {
    COrvexNarButton* nav = view_parts::New<COrvexNarButton>(m_p_allocator);
    m_p_nav_buttons[i] = nav;
    if (nav == nullptr) continue;
    SetupWidget(m_p_allocator, kCollectionNavId + i, {kNavs[i].x + kShift, kNavY, kNavSize.w, kNavSize.h}, nav,
                z + kButtonZ, m_p_container);
    SetButtonImagesFromBase(kNavs[i].image_base, nav);
    AttachChildView(nav, m_p_container);
    nav->SetVisible(true);
  }
  // Pairs with the two loads above, in reverse order. It must stay below the nav buttons, which
  // also take their images while the groups are loaded.
  LoadImageGroups10To21(0);
  LoadImageGroups6To9(0);
}

// Takes the parts down from the inside out: tabs before their group, and everything before the
// container they hang on.
void COnlineSceneCollectionView::DestroyParts() {
  for (COrvexNarButton*& nav : m_p_nav_buttons) DeleteChild(m_p_container, &nav, m_p_allocator);
  for (COrvexStrButton*& tab : m_p_tab_buttons) {
    // The group holds its members apart from the child views, so the tab must leave that list too
    // before it is deleted.
    if (tab != nullptr && m_p_tab_group != nullptr) m_p_tab_group->RemoveMember(tab);
    DeleteChild(m_p_tab_group, &tab, m_p_allocator);
  }
  DeleteChild(m_p_container, &m_p_tab_group, m_p_allocator);
  for (int c = 0; c < kCollectionCells; ++c) {
    DeleteChild(m_p_container, &m_p_card_buttons[c], m_p_allocator);
    // Freed after the button that was showing them, so that no live button refers to a deleted
    // surface.
    for (COrvexSurface*& s : m_state_surfaces[c]) {
      if (s != nullptr) DeleteSurface(s);
      s = nullptr;
    }
  }
  DetachPageSprite(m_p_tab_frame);
  DeleteBoxSprite(&m_p_tab_frame, m_p_allocator);
  for (CFontSprite*& name : m_p_name_sprites) {
    DetachPageSprite(name);
    DeleteTextSprite(&name, m_p_allocator);
  }
  DeleteParamPanel(&m_p_count_panel, m_p_container, m_p_allocator);
  for (CImageSprite*& plate : m_p_plate_sprites) {
    DetachPageSprite(plate);
    DeleteBoxSprite(&plate, m_p_allocator);
  }
  DeleteContainerView(&m_p_container, m_p_allocator);
}

// The parts go first, while the base view they belong to is still open.
void COnlineSceneCollectionView::Close() {
  DestroyParts();
  COnlineBaseView::Close();
  ReleaseGraphics();
}

// Brings the whole page in line with m_block and m_tab: captions, selected tab, nav buttons and
// the 18 cells. Whoever changes either value has to call this afterwards.
void COnlineSceneCollectionView::Redraw() {
  for (int t = 0; t < kCollectionTabs; ++t) {
    COrvexStrButton* tab = m_p_tab_buttons[t];
    if (tab == nullptr) continue;
    tab->SetCaption(CollectionTabCaption(m_block, t).c_str(), nullptr, kAlignCentre);
    tab->SetClickable(IsCollectionTabClickable(m_block, t, m_card_count));
  }
  if (m_p_tab_group != nullptr) {
    // The selection is set by hand because the tab can change without a click on it: a nav button
    // sends the page back to tab 0. Clearing first keeps the former tab from staying selected.
    m_p_tab_group->ClearSelection();
    if (COrvexStrButton* tab = m_p_tab_buttons[m_tab]) {
      tab->ShowPressed(true);
      tab->m_flags |= kViewOpenOrPressed;
      m_p_tab_group->Select(tab, 0);
    }
  }
  for (int i = 0; i < kCollectionNavCount; ++i) {
    if (m_p_nav_buttons[i] != nullptr) {
      m_p_nav_buttons[i]->SetClickable(IsCollectionNavClickable(i, m_block, m_card_count));
    }
  }
  const IntSize face = GetNetCardPanelSize(kFaceSizeClass);
  // One scratch surface serves the cells in turn. If it can't be created, RenderCell skips the
  // card pictures but still updates names, plates and buttons.
  COrvexSurface* work = NewOwnedSurface(face.w, face.h, m_p_allocator);
  LoadImageGroup(kFrameGroup);
  LoadImageGroup(kCardGroup);
  // The image groups are loaded once around the loop instead of once per cell, so RenderCell has
  // to be called between load and release.
  for (int c = 0; c < kCollectionCells; ++c) RenderCell(c, work);
  ReleaseImageGroup(kCardGroup);
  ReleaseImageGroup(kFrameGroup);
  if (work != nullptr) DeleteSurface(work);
}

// Draws one cell in one of three ways: past the last card it is hidden, a card not obtained shows
// the back without name or plate and can't be clicked, and an obtained card shows its face, name
// and plate and is clickable.
void COnlineSceneCollectionView::RenderCell(int c, COrvexSurface* work) {
  COrvexButton* button = m_p_card_buttons[c];
  const int p = CardNumber(c);
  const IntRect name_area{0, 0, kNameSize.w, kNameSize.h};
  // The last page may be partly filled: with 20 cards, tab 1 of block 0 shows cells 0 and 1 and
  // hides the other sixteen. The name is blanked as well, since the cell may hold one from the
  // page shown before.
  if (p >= m_card_count) {
    DrawTextBlock(m_p_name_sprites[c], name_area, kAlignCentre, "");
    if (button != nullptr) {
      button->SetClickable(false);
      button->SetEnabled(false);
      button->SetVisible(false);
    }
    SetShown(m_p_plate_sprites[c], false);
    return;
  }
  const bool obtained = IsCardObtained(GetNetUserCardGetElement(), p);
  if (work != nullptr) {
    // The scratch surface still holds the previous cell's card.
    work->Clear();
    if (obtained) {
      DrawNetCard(m_p_allocator, p, 0, kFaceSizeClass, work, 0);
    } else {
      BlitImagePart(kCardBackPart, {0, 0, kCardSize.w, kCardSize.h}, work, kOpBlend, kStretched);
    }
  }
  if (!obtained) {
    DrawTextBlock(m_p_name_sprites[c], name_area, kAlignCentre, "");
  } else if (const CNetCard* card = GetNetCard(p)) {
    DrawTextBlock(m_p_name_sprites[c], name_area, kAlignCentre, GetNetCardName(card));
  }
  const IntRect whole{0, 0, kCardSize.w, kCardSize.h};
  // The card is drawn once into the scratch surface and then copied into each button state. States
  // 1 and 3 are the hovered ones: they get a frame first, with the card blended over it in a
  // stronger tint.
  for (int state = 0; state < kCollectionStates; ++state) {
    COrvexSurface* image = m_state_surfaces[c][state];
    if (image == nullptr) continue;
    image->Clear();
    const bool hovered = state == 1 || state == 3;
    if (hovered) {
      // The box function takes the address of a surface pointer; passing a local copy keeps the
      // entry in m_state_surfaces out of its reach.
      COrvexSurface* holder = image;
      DrawFramedBox(kHoverFrameFirst, kHoverFrameLast, &holder, whole, m_p_allocator, kOpBlendMax);
    }
    if (work != nullptr) {
      BlitSurfaceTinted(whole, whole, image, work, hovered ? kHoverTint : kNeutralTint, kOpaque, 0, kOpBlend);
    }
  }
  // The view's own visible flag is part of the condition, so a redraw while the view is hidden
  // doesn't bring single parts back on screen.
  SetShown(m_p_plate_sprites[c], obtained && (m_flags & kViewVisible) != 0);
  SetShown(m_p_name_sprites[c], (m_flags & kViewVisible) != 0);
  if (button == nullptr) return;
  SetButtonStateSurfaces(button, m_state_surfaces[c], nullptr);
  // The cell is reused for another card, so a pressed state left from the last click must not
  // carry over.
  button->m_flags &= ~kViewOpenOrPressed;
  button->SetEnabled(true);
  button->SetVisible((m_flags & kViewVisible) != 0);
  button->SetClickable(obtained);
  // Comes last, once the new surfaces and flags are in place.
  button->Refresh();
}

// Handles clicks by id range and returns 1 for those it used up; other events and ids go to the
// base.
int COnlineSceneCollectionView::OnEvent(const ViewEvent& event) {
  if (event.m_type != kViewEventClick) return COnlineBaseView::OnEvent(event);
  const int32_t id = event.m_id;
  if (id >= kCollectionTabId && id < kCollectionTabId + kCollectionTabs) {
    m_tab = id - kCollectionTabId;
    Redraw();
    return 1;
  }
  if (id >= kCollectionNavId && id < kCollectionNavId + kCollectionNavCount) {
    m_block = NavigateCollection(id - kCollectionNavId, m_block, m_card_count);
    // The old tab may have no cards in the new block. With 150 cards, block 1 holds cards 144 to
    // 149, so just tab 0 is filled there.
    m_tab = 0;
    Redraw();
    return 1;
  }
  if (id >= kCollectionCardId && id < kCollectionCardId + kCollectionCells) {
    const COrvexButton* button = m_p_card_buttons[id - kCollectionCardId];
    // The flag is checked again here, so a click on a card not obtained is used up without opening
    // anything.
    if (button != nullptr && (button->m_flags & kButtonClickable) != 0) OpenDetails(id - kCollectionCardId);
    return 1;
  }
  return COnlineBaseView::OnEvent(event);
}

// Hands the dialog the obtained cards of the whole collection in number order, not just those on
// this page, along with the id of the clicked card.
void COnlineSceneCollectionView::OpenDetails(int cell) {
  const int p = CardNumber(cell);
  int32_t count = 0;
  // count can't get ahead of i, so capping i also keeps the writes within the list's capacity.
  const int32_t last = std::min<int32_t>(m_card_count, kCollectionListCapacity);
  for (int32_t i = 0; i < last; ++i) {
    if (!IsCardObtained(GetNetUserCardGetElement(), i)) continue;
    // Entries are packed without gaps. Those past count may be left from an earlier call, so count
    // alone marks the valid part.
    if (CNetCard* card = GetNetCard(i)) m_list_entries[static_cast<size_t>(count++)] = {card, 1, 0};
  }
  COrvexNarButton* cancel = m_p_manager != nullptr ? m_p_manager->m_p_cancel : nullptr;
  // The scene's buttons and title bar are put away while the dialog runs and brought back below.
  // The code after the call relies on the dialog being finished when it returns.
  SetOnlineButtons(m_p_manager, kNoButton, kNoButton);
  if (cancel != nullptr) cancel->SetVisible(false);
  ShowOnlineTitleBar(m_p_manager, false);
  // The dialog looks the master up by its id word.
  RunNetCardDetails(NetCardId(GetNetCard(p)), this, m_p_allocator, nullptr, m_list_entries.data(), count);
  ShowOnlineTitleBar(m_p_manager, true);
  SetOnlineButtons(m_p_manager, kNoButton, kCancelType);
  if (cancel != nullptr) {
    cancel->SetVisible(true);
    cancel->SetClickable(true);
  }
  // Draws the page again, which also clears the pressed flag of the card that was clicked.
  Redraw();
}

void COnlineSceneCollectionView::OnCancel() {
  COnlineBaseView::OnCancel();
  if (m_p_manager != nullptr) m_p_manager->PopScene();
}

// The base call comes first because it shows the child buttons; the corrections after it would
// otherwise be undone. Names and plates are sprites set here by the same rule as in RenderCell: a
// name needs an existing card, a plate an obtained one.
void COnlineSceneCollectionView::SetVisible(bool visible) {
  COnlineBaseView::SetVisible(visible);
  if (m_p_tab_frame != nullptr) m_p_tab_frame->SetVisible(visible);
  if (m_p_count_panel != nullptr) m_p_count_panel->SetVisible(visible);
  for (int c = 0; c < kCollectionCells; ++c) {
    const bool exists = CardNumber(c) < m_card_count;
    // The base shows every child again: a cell past the count stays hidden.
    if (!exists && m_p_card_buttons[c] != nullptr) m_p_card_buttons[c]->SetVisible(false);
    SetShown(m_p_name_sprites[c], visible && exists);
    SetShown(m_p_plate_sprites[c], visible && exists && IsCardObtained(GetNetUserCardGetElement(), CardNumber(c)));
  }
}

// The view's own sprites are attached before the base's; DetachSprites goes the opposite way, base
// first and tab frame last.
int COnlineSceneCollectionView::AttachSprites() {
  AttachPageSprite(m_p_tab_frame);
  for (int c = 0; c < kCollectionCells; ++c) {
    AttachPageSprite(m_p_plate_sprites[c]);
    AttachPageSprite(m_p_name_sprites[c]);
  }
  return COnlineBaseView::AttachSprites();
}

int COnlineSceneCollectionView::DetachSprites() {
  const int r = COnlineBaseView::DetachSprites();
  for (int c = 0; c < kCollectionCells; ++c) {
    DetachPageSprite(m_p_name_sprites[c]);
    DetachPageSprite(m_p_plate_sprites[c]);
  }
  DetachPageSprite(m_p_tab_frame);
  return r;
}

// The view lives on this function's stack, so RunView must be done with it before it returns. The
// card count is set first because Open reads it.
void RunCollectionView(COnlineMainManager* manager, int32_t card_count) {
  if (manager == nullptr) return;
  COnlineSceneCollectionView view;
  view.SetCardCount(card_count);
  manager->RunView(view);
}

}  // namespace online
