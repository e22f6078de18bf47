/*
 * Shows a full-screen picture and hosts the matching sequence while the player waits for an
 * opponent. The free RunOnlineMatching builds the window on the stack, Init stores its parameters,
 * and Run brackets the sequence with Open and Close. The sequence calls back through the MatchHost
 * methods for timers, modal loops, frames and messages, and asks the notice whether the player
 * gave up. Timer events go the other way, from OnTimer to the sink. Init must come before Open,
 * which reads the allocator and z order it stores.
 */
#include "online/scenes/matching_window.h"

#include <algorithm>
#include <new>

#include "data/gamedata/message_service.h"
#include "data/messages/message_request.h"
#include "foundation/file_wait.h"
#include "foundation/hvgl/memory_pools.h"
#include "frontend/startup/startup_layout.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/display/display_manager.h"
#include "graphics/skin/labels.h"
#include "graphics/skin/raw_images.h"
#include "online/match/match_session.h"
#include "platform/clock.h"
#include "sound/game/sound_calls.h"
#include "ui/widgets/message_window.h"
#include "ui/widgets/modal_loop.h"
#include "ui/widgets/move_window.h"
#include "ui/widgets/notice_window.h"
#include "ui/widgets/owned_objects.h"
#include "ui/widgets/ui_trace.h"

namespace online {
namespace {

constexpr IntSize kPictureSize{1920, 1200};
constexpr uint32_t kMessageZ = 2;
// An absolute z, unlike kMessageZ, which is added to the window's own m_z.
constexpr uint32_t kConnectAnimeZ = 0x100000;
constexpr int kDimmed = 1;
constexpr hvgl::AllocTag kNoticeTag{hvgl::kAllocCategoryGame, 37, 0};
// The notice's place on the message window's panel (centred across it, on
// its lower edge), as the pop-ups beside the message window sit.
constexpr IntPoint kNoticeOffset{306, 146};

// Where the notice opens: on the panel where the message window shows the
// matching's lines, whatever place the message window was last left at or
// a pop-up was last dragged to; kept on the screen.
IntPoint NoticePlace() {
  // The offset is added before clamping: a panel at (100, 400) gives (406, 546), which is then
  // clamped for a pop-up of kPopupW by kPopupH.
  const IntRect panel = GetMessageWindowRect();
  const IntSize screen = PopupScreenSize();
  return {ClampPopupCoordinate(panel.x + kNoticeOffset.x, screen.w, kPopupW),
          ClampPopupCoordinate(panel.y + kNoticeOffset.y, screen.h, kPopupH)};
}

}  // namespace

void DrawMatchingPicture(COrvexSurface* surface) {
  if (surface == nullptr) return;
  surface->Clear();
  const IntSize screen{surface->m_width, surface->m_height};
  // Negative on an axis where the surface is smaller than the picture: 1024 x 768 gives (-448,
  // -216), so reading starts at (448, 216) and fills the surface from (0, 0). On 2560 x 1440 it is
  // (320, 120) and the whole picture is read.
  const IntRect dest{(screen.w - kPictureSize.w) / 2, (screen.h - kPictureSize.h) / 2, kPictureSize.w, kPictureSize.h};
  // Only what falls on the surface is read.
  const IntRect source{std::max(0, -dest.x), std::max(0, -dest.y), std::min(kPictureSize.w, screen.w),
                       std::min(kPictureSize.h, screen.h)};
  LoadRawImageFile(kMatchingPicture, &surface, nullptr, kPictureSize.w, kPictureSize.h, source,
                   {std::max(0, dest.x), std::max(0, dest.y), source.w, source.h});
}

COnlineBtlMatchingUI::~COnlineBtlMatchingUI() {
  // Close returns early when the window is not open, so a background still held is deleted
  // separately; after a full Close the pointer is null and the test below skips it.
  Close();
  if (m_p_background != nullptr) DeleteSurface(m_p_background);
}

void COnlineBtlMatchingUI::Init(const MatchingUIParams& params) {
  m_params = params;
  m_p_allocator = params.allocator;
  m_id = params.control_id_base;
  m_z = params.z;
  m_notice_result = 0;
}

void COnlineBtlMatchingUI::Open() {
  if (IsOpen()) return;
  m_notice_result = 0;
  g_mesWin.Open(m_z + kMessageZ);
  // The notice takes the input (the head window) at once, but shows only
  // with the first "matching" line.
  void* block = m_params.allocator != nullptr ? m_params.allocator->Alloc(sizeof(CNoticeWindow), &kNoticeTag) : nullptr;
  // Without an allocator or memory the notice stays null. The window still opens, and
  // GetNoticeResult then falls back to the 0 set above, so the matching runs with no way to give
  // up.
  m_p_notice = block != nullptr ? ::new (block) CNoticeWindow(m_params.allocator) : nullptr;
  if (m_p_notice != nullptr) {
    m_p_notice->m_ok_image_base = kMatchingNoticeButton;
    m_p_notice->OpenAt(NoticePlace());
    m_p_notice->SetVisible(false);
  }
  ConnectAnimeParams anime;
  InitConnectAnimeParams(&anime);
  anime.allocator = m_params.allocator;
  anime.z = kConnectAnimeZ;
  ::ShowConnectAnime(anime);

  const IntSize screen = GetStartupScreenSize();
  SetParent(nullptr);
  SetRect({0, 0, screen.w, screen.h});
  if (m_p_background != nullptr) DeleteSurface(m_p_background);
  m_p_background = NewOwnedSurface(screen.w, screen.h, m_params.allocator);
  if (m_p_background != nullptr) {
    DrawMatchingPicture(m_p_background);
    CreateSprite({0, 0, screen.w, screen.h});
    SetSpriteSource(m_p_background, {0, 0, screen.w, screen.h});
  }
  CWindow::Open();
}

int COnlineBtlMatchingUI::Close() {
  if (!IsOpen()) return 0;
  if (g_p_display_manager != nullptr) g_p_display_manager->KillTimer(this, -1);
  CWindow::Close();
  // The sprite's source is m_p_background, so the sprite goes before the surface is deleted.
  DestroySprite();
  if (m_p_background != nullptr) DeleteSurface(m_p_background);
  m_p_background = nullptr;
  ::HideConnectAnime();
  if (m_p_notice != nullptr) {
    // Copied before the notice is freed, so that GetNoticeResult can still answer once the window
    // is closed.
    m_notice_result = m_p_notice->m_confirmed;
    m_p_notice->Close();
    FreeTo(&m_p_notice, m_params.allocator);
  }
  g_mesWin.Close();
  return 1;
}

void COnlineBtlMatchingUI::Tick(float seconds) {
  ::StepConnectAnime(0);
  CWindow::Tick(seconds);
}

void COnlineBtlMatchingUI::OnTimer(int32_t id, int32_t) {
  // Killed before the sink is called, so that the sink may set the same id again; a kill
  // afterwards would remove the new timer.
  if (g_p_display_manager != nullptr) g_p_display_manager->KillTimer(this, id);
  if (m_p_sink != nullptr) m_p_sink->OnTimer(static_cast<uint32_t>(id));
}

int COnlineBtlMatchingUI::GetNoticeResult() const {
  // The live notice counts while it exists; after Close the saved copy does.
  return m_p_notice != nullptr ? m_p_notice->m_confirmed : m_notice_result;
}

int COnlineBtlMatchingUI::PollCancel() {
  StepConnectAnime();
  return NoticeAnswered() ? 1 : 0;
}

uint32_t COnlineBtlMatchingUI::NowMs() { return platform::Clock::NowMs(); }

void COnlineBtlMatchingUI::SetTimer(uint32_t id, uint32_t ms) {
  if (g_p_display_manager == nullptr) return;
  // A timer already running starts again from now.
  g_p_display_manager->KillTimer(this, static_cast<int32_t>(id));
  g_p_display_manager->SetTimer(this, static_cast<int32_t>(id), static_cast<int32_t>(ms));
}

void COnlineBtlMatchingUI::KillTimer(uint32_t id) {
  if (g_p_display_manager != nullptr) g_p_display_manager->KillTimer(this, static_cast<int32_t>(id));
}

int COnlineBtlMatchingUI::RunModalLoop() { return ::RunModalLoop(0); }

// Ending a loop is just a write to the shared g_modalResult; control returns to the caller first.
void COnlineBtlMatchingUI::EndModalLoop(int result) { g_modalResult = result; }

void COnlineBtlMatchingUI::PumpFrame() { CallFramePumpHook(); }

void COnlineBtlMatchingUI::StepConnectAnime() { ::StepConnectAnime(1); }

void COnlineBtlMatchingUI::ShowMatchMessage(int id) {
  TraceMessage(id);
  g_mesWin.ShowText(0, GetMessageTextOfId(id), nullptr, 0, kDimmed);
  // The flag test makes the first line reveal the notice; later lines find it visible and leave it
  // alone.
  if (m_p_notice != nullptr && !(m_p_notice->m_flags & kViewVisible)) m_p_notice->SetVisible(true);
}

void COnlineBtlMatchingUI::ShowMessageAndWait(int id, bool wait, uint32_t ms) {
  // A second closing message finds the window already shut, and Close then returns 0 without
  // touching anything.
  Close();
  TraceMessage(id);
  ::ShowMessageAndWait(GetMessageTextOfId(id), nullptr, wait ? 1 : 0, static_cast<int>(ms));
}

void COnlineBtlMatchingUI::PlaySound(int id) {
  Close();
  PlaySoundEffect(id);
}

int COnlineBtlMatchingUI::Run(BattleSetupWriter& setup, int* own_side, battle::BtlResult* result) {
  Open();
  // The four-argument RunOnlineMatching is the sequence itself, with this window as its host. It
  // may have closed the window through ShowMessageAndWait or PlaySound, in which case the Close
  // below does nothing.
  const int matched = online::RunOnlineMatching(*this, setup, own_side, result);
  Close();
  return matched;
}

int RunOnlineMatching(BattleSetupWriter& setup, int* own_side, battle::BtlResult* result) {
  COnlineBtlMatchingUI window;
  MatchingUIParams params;
  params.allocator = &g_memory_pool8;
  window.Init(params);
  return window.Run(setup, own_side, result);
}

}  // namespace online
