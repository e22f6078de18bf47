// The screen-mode chooser's sub-dialog and its row renderer.
#include <cstdio>

#include "frontend/config/screen_chooser.h"
#include "frontend/startup/startup_dialog.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/text/text_area.h"
#include "graphics/view/view_event.h"
#include "graphics/widgets/param_view.h"
#include "platform/sj.h"
#include "ui/lists/details_dialog.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/button_styles.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/image_button.h"
#include "ui/widgets/owned_objects.h"
#include "ui/widgets/view_parts.h"

namespace {

constexpr int kOpBlend = 2;
constexpr IntRect kListFrameRect{320, 15, 420, 386};
constexpr IntRect kTitleRect{320, 16, 420, 30};
// Its width and height, 414 x 342, equal the default m_clip in CRenderResolution, which RenderItem
// tests row positions against. Change both together, or rows inside the list may stay blank.
constexpr IntRect kListRect{326, 52, 414, 342};
constexpr IntRect kRowRect{8, 0, 400, 34};
constexpr ParamViewLayout kTitleLayout{0, 420, 2, 0, 0, 2, 4};
constexpr int kListFrameGroup = 70;
constexpr int kListFrameFirst = 735;
constexpr int kListFrameLast = 743;
constexpr int kRowGroup = 72;
constexpr int kRowFirst = 747;
constexpr int kRowLast = 749;
constexpr int kRendererGroup = 97;
constexpr int kCancelImages = 843;
constexpr uint32_t kCancelZ = 0x10081;
constexpr uint32_t kTitleZ = 144;
constexpr uint32_t kListZ = 128;
constexpr int kHighlightStyle = 31;

}  // namespace

// ---- CRenderResolution ----

CRenderResolution::~CRenderResolution() { Release(); }

void CRenderResolution::Create(hvgl::IMemoryAllocator* allocator, CScreenResolution* owner) {
  m_p_allocator = allocator;
  m_p_owner = owner;
  LoadImageGroup(kRendererGroup);
  LoadImageGroup(kRowGroup);
}

// The allocator doubles as the "groups loaded" mark: Create sets it and loads both groups, and
// clearing it here makes a second call do nothing. DetachSprites calls Release before freeing the
// renderer, whose destructor calls it again, yet each group is released once per Create.
void CRenderResolution::Release() {
  if (m_p_allocator == nullptr) return;
  ReleaseImageGroup(kRowGroup);
  ReleaseImageGroup(kRendererGroup);
  m_p_allocator = nullptr;
}

void CRenderResolution::RenderItem(CImageSprite* sprite, const ScrollRenderItem& item) {
  if (sprite == nullptr || sprite->m_p_own_surface == nullptr) return;
  COrvexSurface* surface = sprite->m_p_own_surface;
  // Cleared before the row checks, so a sprite with no row, or one outside the clip, ends up blank
  // instead of keeping its previous text.
  surface->Clear();
  const auto* row = static_cast<const ResolutionRow*>(item.item);
  if (row == nullptr || row->mode == nullptr) return;
  // Only the top edge decides. With the default clip (y 0, h 342) a sprite at 341 is drawn, while
  // one at -1 or 342 stays blank.
  if (sprite->m_y < m_clip.y || sprite->m_y >= m_clip.y + m_clip.h) return;
  DrawFramedBox(kRowFirst, kRowLast, &sprite->m_p_own_surface, {0, 0, kRowRect.w, kRowRect.h}, m_p_allocator, kOpBlend);
  char text[64];
  // The fixed field widths keep the columns aligned: 1280 x 720 is printed with two spaces before
  // 1280 and one more before 720.
  const char* format = row->mode->full_screen != 0 ? "%6d X %4d フルスクリーン"_sj : "%6d X %4d ウィンドウ"_sj;
  std::snprintf(text, sizeof text, format, static_cast<int>(row->mode->width), static_cast<int>(row->mode->height));
  CTextArea area(surface);
  area.SetStyle(item.hover || item.pressed || item.selected ? kHighlightStyle : 0);
  area.SetClipRect({32, 5, 400, 20});
  area.DrawString(text);
}

// ---- CScreenResolution ----

CScreenResolution::~CScreenResolution() { FreeLists(); }

// Runs from Open, DetachSprites and the destructor, in whatever combination occurs, so it nulls
// the pointers and zeroes the counts; a repeated call deletes only null. m_rows and m_row_modes go
// together because the rows point into the modes.
void CScreenResolution::FreeLists() {
  delete[] m_full_screen_modes;
  delete[] m_window_modes;
  delete[] m_rows;
  delete[] m_row_modes;
  m_full_screen_modes = m_window_modes = m_row_modes = nullptr;
  m_rows = nullptr;
  m_full_screen_count = m_window_count = m_row_count = 0;
}

void CScreenResolution::BuildLayout() {
  hvgl::IMemoryAllocator* allocator = m_params.allocator;
  PlaceStartupView(this, allocator, m_params.view_id, m_params.z, m_visible_area, nullptr);
  CreateSprite({0, 0, 0, 0});
  CreateContentView();
  BecomeModalRoot();
}

void CScreenResolution::CreateButtons() {
  // The null check keeps an existing cancel button from being created twice. The button becomes a
  // child of the dialog itself, whereas the title is created under m_p_content.
  if ((m_dialog_flags & kStartupCancelButton) && m_p_cancel == nullptr) {
    m_p_cancel = NewFrom<COrvexNarButton>(m_params.allocator, kStartupAllocTag);
    if (m_p_cancel != nullptr) {
      SetupWidget(m_params.allocator, m_params.control_id_base + kStartupCancelId, m_owner_cancel_rect, m_p_cancel,
                  m_z + kCancelZ, this);
      SetButtonImagesFromBase(kCancelImages, m_p_cancel);
      m_p_cancel->m_press_sound = -1;
      m_p_cancel->SetClickable(true);
      AttachChildView(m_p_cancel, this);
    }
  }
  m_p_title = NewFrom<CParamView2>(m_params.allocator, kStartupAllocTag);
  if (m_p_title != nullptr) {
    m_p_title->Create(kTitleRect, m_params.allocator, m_params.control_id_base + kChooserTitleId, m_z + kTitleZ,
                      kTitleLayout, m_p_content);
    m_p_title->SetTitle("画面モード"_sj);
  }
}

// Builds the layout first, since the frame, title and list are all created under m_p_content. The
// mode arrays, rows and renderer follow, because the list takes them at creation, and the base
// class opens last, once every part exists.
void CScreenResolution::Open() {
  hvgl::IMemoryAllocator* allocator = m_params.allocator;
  BuildLayout();
  m_p_list_frame = NewDetailsPartsSprite(allocator, kListFrameRect, m_z + 1, m_p_content, kListFrameGroup,
                                         kListFrameFirst, kListFrameLast);
  CreateButtons();

  IntSize maximum{0, 0};
  const int n = CountAllowedModes(&maximum);
  // Two more than the enumerated count, leaving room for the two fixed window sizes that
  // BuildModeList puts in front of the monitor's own modes.
  const int capacity = n + 2;
  FreeLists();
  m_full_screen_modes = new DisplayModeEntry[static_cast<size_t>(capacity)];
  m_window_modes = new DisplayModeEntry[static_cast<size_t>(capacity)];
  BuildModeList(m_full_screen_modes, capacity, maximum, &m_full_screen_count, 1);
  BuildModeList(m_window_modes, capacity, maximum, &m_window_count, 0);

  m_row_count = m_full_screen_count + m_window_count;
  // At least one element is allocated, so m_rows and m_row_modes are not null even when no mode
  // qualifies; m_row_count still stays 0.
  m_rows = new ResolutionRow[static_cast<size_t>(m_row_count > 0 ? m_row_count : 1)];
  m_row_modes = new DisplayModeEntry[static_cast<size_t>(m_row_count > 0 ? m_row_count : 1)];
  for (int i = 0; i < m_row_count; ++i) {
    // Full-screen modes come first. With 3 full-screen modes and 2 window sizes, row 2 takes
    // m_full_screen_modes[2] and row 3 takes m_window_modes[0].
    m_row_modes[i] = i < m_full_screen_count ? m_full_screen_modes[i] : m_window_modes[i - m_full_screen_count];
    m_rows[i].index = i;
    // The row borrows its mode, so m_row_modes must stay in place for as long as the rows are in
    // use.
    m_rows[i].mode = &m_row_modes[i];
  }

  m_p_renderer = NewFrom<CRenderResolution>(allocator, kStartupAllocTag);
  if (m_p_renderer != nullptr) m_p_renderer->Create(allocator, this);
  m_source.row_count = static_cast<uint32_t>(m_row_count);
  m_source.row_width = kRowRect.w;
  m_source.row_height = kRowRect.h;
  m_source.value0 = kRowRect.x;
  m_source.items = m_rows;
  // The stride must be that of ResolutionRow, which is larger than its ScrollItem base; RenderItem
  // casts each item back to ResolutionRow.
  m_source.item_size = sizeof(ResolutionRow);
  m_p_list = NewFrom<CScrollView>(allocator, kStartupAllocTag);
  if (m_p_list != nullptr) {
    m_p_list->Create(allocator, m_params.control_id_base + kChooserListId, m_z + kListZ, m_p_renderer, m_p_content,
                     kListRect, m_source);
    m_p_list->ShowRowSprites(true);
  }

  m_help_topic = kSettingsHelpTopic;
  CStartupBaseDialog::Open();
  if (g_p_display_manager != nullptr) {
    // Only the raw-touch bit is remembered, so that Close can put it back without disturbing the
    // other input flags.
    m_saved_touch_bit = g_p_display_manager->m_input_flags & kInputFlagRawTouch;
    g_p_display_manager->m_input_flags &= ~kInputFlagRawTouch;
    g_p_display_manager->ApplyTouchRegistration();
  }
}

int CScreenResolution::Close() {
  const int result = CStartupBaseDialog::Close();
  if (g_p_display_manager != nullptr) {
    // Or-ing the saved bit turns raw touch on again only if it was on when Open ran; a saved 0
    // leaves the flags unchanged.
    g_p_display_manager->m_input_flags |= m_saved_touch_bit;
    g_p_display_manager->ApplyTouchRegistration();
  }
  return result;
}

void CScreenResolution::SetVisible(bool visible) { CStartupBaseDialog::SetVisible(visible); }

int CScreenResolution::AttachSprites() {
  if (m_p_content != nullptr) {
    AttachChildView(m_p_content, this);
    AttachChildView(m_p_title, m_p_content);
    AttachChildView(m_p_list, m_p_content);
  }
  if (m_p_list_frame != nullptr && g_p_display_manager != nullptr) view_parts::AttachToTopScreen(m_p_list_frame);
  return CStartupBaseDialog::AttachSprites();
}

// Tears down users before what they use: the list goes before the rows its source points to and
// before the renderer it was given. The base class comes last, because m_p_content is still needed
// to detach the title and the list.
int CScreenResolution::DetachSprites() {
  hvgl::IMemoryAllocator* allocator = m_params.allocator;
  FreeDetailsSprite(&m_p_list_frame, allocator);
  if (m_p_title != nullptr) {
    m_p_title->ReleaseGraphics();
    if (m_p_content != nullptr) DetachChildView(m_p_content, m_p_title);
    FreeTo(&m_p_title, allocator);
  }
  DestroyButtons();
  if (m_p_list != nullptr) {
    m_p_list->ReleaseGraphics();
    if (m_p_content != nullptr) DetachChildView(m_p_content, m_p_list);
    FreeTo(&m_p_list, allocator);
  }
  FreeLists();
  if (m_p_renderer != nullptr) {
    m_p_renderer->Release();
    FreeTo(&m_p_renderer, allocator);
  }
  return CStartupBaseDialog::DetachSprites();
}

int CScreenResolution::OnEvent(const ViewEvent& event) {
  // The list reports a click under its own id without the row, so the row is taken from
  // m_hover_row. A value outside 0 to m_row_count - 1 chooses nothing.
  if (event.m_type == kViewEventClick && m_p_list != nullptr && event.m_id == m_p_list->m_id) {
    const int32_t row = m_p_list->m_hover_row;
    if (row >= 0 && row < m_row_count) {
      // Copied by value before OnOk, so GetChosenMode still answers after FreeLists has deleted
      // the rows.
      m_chosen = m_row_modes[row];
      OnOk();
    }
    m_p_list->Redraw(true);
  }
  return CStartupBaseDialog::OnEvent(event);
}
