/*
 * Runs a modal window that opens as a growing band over a darkened screen and plays a movie in it,
 * or still pictures with sounds when the movie does not play. The calls go Open, Play, Close: Open
 * darkens the screen, builds the frame and caption and becomes the modal root, Play returns only
 * when the show is over or skipped, and Close undoes what Open did. All waiting is done in loops
 * that pump frames on the calling thread, so the rest of the program keeps drawing meanwhile. The
 * band height, the caption and the two still sprites are shared by these steps.
 */
#include "frontend/movie/movie_hisaku_gate_window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "data/gamedata/game_data.h"
#include "data/resources/game_config.h"
#include "foundation/err_log.h"
#include "foundation/file_wait.h"
#include "foundation/hvgl/file_system.h"
#include "foundation/user_paths.h"
#include "frontend/movie/movie_player.h"
#include "frontend/movie/sleep_while_playing.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/sprite_screen.h"
#include "graphics/images/image_atlas.h"
#include "graphics/images/scratch_surfaces.h"
#include "graphics/skin/framed_box.h"
#include "graphics/skin/raw_images.h"
#include "graphics/sprites/sprite.h"
#include "graphics/text/text_area.h"
#include "graphics/text/text_styles.h"
#include "platform/clock.h"
#include "platform/frame_window.h"
#include "platform/native_path.h"
#include "platform/window_state.h"
#include "sound/game/sound_calls.h"
#include "ui/widgets/move_window.h"
#include "ui/widgets/ui_trace.h"
#include "ui/widgets/view_parts.h"

namespace {

// The window, its frame and caption.
constexpr int32_t kWindowId = 13716;
constexpr int kFrameGroup = 81, kFrameFirst = 798, kFrameLast = 806;
constexpr int kFrameOperator = 2;
constexpr IntSize kCaptionSurface{736, 64};
constexpr IntSize kCaptionShown{552, 48};
constexpr int kCaptionFontSize = 2;
constexpr int kCaptionStyle = 0;
// The still pictures.
constexpr IntSize kPictureSize{1024, 576};
constexpr uint32_t kPictureZ = 100;
constexpr int kFadeEndSound = 149;
constexpr int kGateSound = 118;
constexpr uint32_t kGateSoundAt = 1000, kGateEnd = 3000;
// The darkening and the band.
constexpr int32_t kDarkening = 178;
constexpr uint32_t kDarkeningMs = 1000, kDarkeningZ = 1;
constexpr uint32_t kBandMs = 500;
// The movie is abandoned when it has not passed kStartedMs after kAbandonMs.
constexpr uint32_t kAbandonMs = 3000;
constexpr int64_t kStartedMs = 500;
constexpr uint32_t kMoviePassMs = 100;
// A wait on a fade never outlasts this, even when no frame draws it.
constexpr uint32_t kFadeGiveUpMs = 5000;
// The UI trace's "movie at" lines come this far apart in the movie.
constexpr int64_t kTraceStepMs = 500;

// Looked up afresh at each use; null without a display manager or a screen, in which case the
// callers go on without darkening.
COrvexScreenEffect* Darkening() {
  COrvexSpriteScreen* screen = g_p_display_manager != nullptr ? g_p_display_manager->TopmostScreen() : nullptr;
  return screen != nullptr ? &screen->m_effects[0] : nullptr;
}

// One frame; without a frame pump the time still moves on.
void PumpOneFrame() {
  if (!HasFramePumpHook()) {
    platform::Clock::SleepMs(16);
    return;
  }
  CallFramePumpHook();
}

// Returns without pumping a frame when the amount is already reached.
void PumpUntilAmount(COrvexScreenEffect* effect, int32_t amount) {
  const uint32_t start = platform::Clock::NowMs();
  while (effect->m_amount != amount && platform::Clock::NowMs() - start < kFadeGiveUpMs) PumpOneFrame();
}

// Unsigned subtraction stays right when the clock wraps to zero: from 0xFFFFFF00 to 0x100 it gives
// 512.
uint32_t Since(uint32_t t0) { return platform::Clock::NowMs() - t0; }

// "movie N did not play: PATH", the path in the system's form.
void LogUnplayedMovie(int movie) {
  const char* path = GetInstallPath(GetMoviePath(movie));
  char native[hvgl::kFilePathCapacity];
  // When the path cannot be converted, the install path is logged as it stands.
  if (!platform::ToNativePath(path, native, sizeof(native))) std::snprintf(native, sizeof(native), "%s", path);
  // The 64 extra bytes hold the fixed words, the movie number, the newline and the terminator, so
  // a path of full length is not cut.
  char line[hvgl::kFilePathCapacity + 64];
  std::snprintf(line, sizeof(line), "movie %d did not play: %s\n", movie, native);
  g_err_log.Write(line);
}

// A 1024 x 576 sprite showing packed picture `id` in the movie's place;
// false (nothing shown) when the picture or the surface cannot be had.
bool ShowPicture(CImageSprite* sprite, int id, const IntRect& place, uint32_t z, CView* owner,
                 hvgl::IMemoryAllocator* allocator) {
  COrvexSurface* scratch = LoadPackedImageToScratch(kPictureSize, id);
  if (scratch == nullptr || scratch->m_pixels == nullptr) return false;
  // Created at the picture's full size so the pixels can be copied one to one; the sprite is
  // fitted to its place only afterwards.
  if (sprite->Create(allocator, {place.x, place.y}, z, kPictureSize, owner, 0) != 1) return false;
  COrvexSurface* own = sprite->m_p_own_surface;
  own->MarkWritten();
  // Copied row by row because the two surfaces may have different pitches; each row is 1024 * 4 =
  // 4096 bytes.
  for (int y = 0; y < kPictureSize.h; ++y) {
    std::memcpy(own->m_pixels + static_cast<ptrdiff_t>(y) * own->m_pitch,
                scratch->m_pixels + static_cast<ptrdiff_t>(y) * scratch->m_pitch,
                static_cast<size_t>(kPictureSize.w) * sizeof(uint32_t));
  }
  scratch->Clear();
  // The low-end row's smaller place shows the whole picture scaled down.
  sprite->SetRect(place);
  if (place.w != kPictureSize.w || place.h != kPictureSize.h) sprite->m_blit.m_geometry = kGeomBilinear;
  sprite->m_blit.m_operator = kFrameOperator;
  view_parts::AttachToTopScreen(sprite);
  sprite->SetVisible(true);
  return true;
}

}  // namespace

CMovieHisakuGateWindow::CMovieHisakuGateWindow(int32_t plan_index, const char* caption_name, int32_t gate_flag,
                                               int32_t skippable, int32_t variant, const MovieBattleValues& battle)
    : m_plan_index(plan_index),
      m_caption_name(caption_name),
      m_gate_flag(gate_flag),
      m_skippable(skippable),
      m_variant(variant),
      m_battle(battle) {}

CMovieHisakuGateWindow::~CMovieHisakuGateWindow() {
  // Close does nothing for a window that is not open, so the caption and graphics are released
  // here as well.
  Close();
  m_caption.Release();
  ReleaseGraphics();
}

void CMovieHisakuGateWindow::Open() {
  COrvexDisplayManager* dm = g_p_display_manager;
  // A second Open would start the darkening again and save this window as its own previous modal
  // root.
  if (dm == nullptr || IsOpen()) return;
  SetDefaultCursor();
  // The screen is fully dark, or the wait has run out, before the window is built.
  if (COrvexScreenEffect* effect = Darkening()) {
    effect->Start(kDarkeningMs, kDarkeningZ, kDarkening, 0);
    PumpUntilAmount(effect, kDarkening);
  }
  const MovieBandLayout& layout = GetMovieBandLayout(IsLowEndMachine() != 0);
  hvgl::IMemoryAllocator* allocator = m_p_window_allocator;
  const IntRect rect{(dm->m_screen_w - layout.window_width) / 2, (dm->m_screen_h - layout.window_height) / 2,
                     layout.window_width, layout.window_height};
  Setup(allocator, kWindowId, rect, m_z_key, nullptr);
  m_p_frame_surface = NewWindowSurface(allocator, {rect.w, rect.h});
  // Without a frame surface the window still opens, only with no frame drawn.
  if (m_p_frame_surface != nullptr) {
    // The image group is needed only while the box is drawn into the window's own surface, so it
    // is released straight after.
    LoadImageGroup(kFrameGroup);
    DrawFramedBox(kFrameFirst, kFrameLast, &m_p_frame_surface, {0, 0, rect.w, rect.h}, allocator, kFrameOperator);
    ReleaseImageGroup(kFrameGroup);
    SetSpriteSource(m_p_frame_surface, {0, 0, rect.w, rect.h});
  }
  // The window starts with a band of no height; Play opens it.
  SetBand(0);

  if (m_caption.Create(allocator, {layout.caption_x, layout.caption_y}, m_z_key, kCaptionSurface, this) == 1 &&
      m_caption.m_p_own_surface != nullptr) {
    view_parts::AttachToTopScreen(&m_caption);
    m_caption.m_p_own_surface->Clear();
    CTextArea area(m_caption.m_p_own_surface);
    area.SetFontSize(kCaptionFontSize);
    const int kind = SetTextAreaStyle(kCaptionStyle, &area);
    area.m_effect = static_cast<uint8_t>(CaptionEffectByte(kind));
    char caption[256];
    FormatHisakuGateCaption(m_caption_name, caption);
    // Centres the text by its cell count: 20 cells of 16 pixels would start at (736 - 320) / 2 =
    // 208. A text wider than the surface starts at a negative x.
    const int x = (kCaptionSurface.w - GetTextCellCount(caption) * area.GetCellSize().w) / 2;
    area.DrawStringAt(x, 0, 0, caption);
    // Stays hidden until Play has opened the band to its full height.
    m_caption.SetVisible(false);
    // Shown at 3/4 of the surface's size, the text scaled down with it.
    m_caption.SetRect({layout.caption_x, layout.caption_y, kCaptionShown.w, kCaptionShown.h});
    m_caption.m_blit.m_geometry = kGeomBilinear;
  }

  // The previous root is kept so that Close can hand input back to the window that had it.
  m_p_prev_modal_root = dm->m_p_modal_root;
  dm->m_p_modal_root = this;
  m_flags |= kViewCheckedOrCatchAll;
  CWindow::Open();
}

// The frame sprite shows the middle `height` rows of the frame.
void CMovieHisakuGateWindow::SetBand(int32_t height) {
  m_band_height = height;
  if (m_p_sprite == nullptr) return;
  // One rectangle serves as both place and source, so the frame is uncovered from its middle
  // without moving or scaling. In a window 600 high, a height of 200 shows rows 200 to 399.
  const IntRect band{0, (m_h - height) / 2, m_w, height};
  m_p_sprite->SetRect(band);
  ::SetSpriteSource(m_p_sprite, band);
}

void CMovieHisakuGateWindow::Play() {
  const MovieBandLayout& layout = GetMovieBandLayout(IsLowEndMachine() != 0);
  // Drops a click made before the window appeared, which would otherwise skip the show at once.
  ResetClickLatch();
  const uint32_t t0 = platform::Clock::NowMs();
  for (uint32_t elapsed = 0; elapsed < kBandMs; elapsed = Since(t0)) {
    // Linear in time: for a window 600 high, 250 ms gives 250 * 600 / 500 = 300 rows.
    SetBand(static_cast<int32_t>(elapsed * static_cast<uint32_t>(layout.window_height) / kBandMs));
    PumpOneFrame();
    // A click during the opening ends the whole show, with neither movie nor stills.
    if (m_skippable && ConsumeClickLatch()) return;
  }
  // The loop stops at a height short of the full one, so the last step is set here.
  SetBand(layout.window_height);
  m_caption.SetVisible(true);
  TraceMovie("band", 0);
  // A movie that does not play leaves its time to the stills.
  if (!LoadMovieSetting() || platform::IsIconic(platform::GetFrameWindow()) || !PlayHisakuGateMovie(layout))
    ShowHisakuGateStill(layout);
  m_caption.SetVisible(false);
}

// Returns false only when the movie did not start or ended by itself before kStartedMs; Play then
// shows the stills. A skipped or abandoned movie returns true, so no stills follow it.
bool CMovieHisakuGateWindow::PlayHisakuGateMovie(const MovieBandLayout& layout) {
  // The layout's movie position is relative to the window, while the player is given absolute
  // coordinates.
  const IntRect window = GetAbsoluteRect();
  MoviePlayerParams params;
  params.allocator = m_p_window_allocator;
  params.x = window.x + layout.movie_x;
  params.y = window.y + layout.movie_y;
  params.width = layout.movie_width;
  params.height = layout.movie_height;
  params.movie = ChooseHisakuGateMovie(m_plan_index, m_gate_flag, m_variant);
  params.file_count = 1;
  params.plan = m_plan_index;
  params.variant = m_variant;
  CMoviePlayer player;
  player.SetParams(params);
  // Missing, unreadable or no movie at all: no movie window plays.
  if (player.Play() == 0 || IsMovieFinished(&player)) {
    LogUnplayedMovie(params.movie);
    TraceMovie("failed", 0);
    return false;
  }
  const uint32_t start = platform::Clock::NowMs();
  bool presented = false;
  int64_t traced_at = 0, last_position = 0;
  const char* how = "ended";
  while (!IsMovieFinished(&player)) {
    if (m_skippable && IsSkipRequested(&player)) {
      how = "skipped";
      break;
    }
    // Catches a stalled movie: at 3001 ms a position of 499 gives up, while 500 lets it play on.
    if (Since(start) > kAbandonMs && GetPlayerPosition(&player) < kStartedMs) {
      how = "abandoned";
      break;
    }
    PumpOneFrame();
    const int64_t position = GetPlayerPosition(&player);
    last_position = std::max(last_position, position);
    // The first pass logs "playing" and sets the starting point for the later lines: from position
    // 40, the next "at" line comes at 540 or after.
    if (!presented) {
      presented = true;
      traced_at = position;
      TraceMovie("playing", position);
    } else if (position >= traced_at + kTraceStepMs) {
      traced_at = position;
      TraceMovie("at", position);
    }
    frontend::SleepWhilePlaying(kMoviePassMs);
  }
  // A movie that played out has let its window go: its last position seen.
  last_position = std::max(last_position, GetPlayerPosition(&player));
  // Only a movie that ended by itself is judged here; one skipped in its first half second does
  // not count as failed.
  if (std::strcmp(how, "ended") == 0 && last_position < kStartedMs) {
    // It stopped before it got going (a file cut short).
    LogUnplayedMovie(params.movie);
    TraceMovie("failed", last_position);
    return false;
  }
  TraceMovie(how, last_position);
  return true;
}

void CMovieHisakuGateWindow::ShowHisakuGateStill(const MovieBandLayout& layout) {
  const MovieStillPictures pictures = ChooseHisakuGateStills(m_plan_index, m_gate_flag);
  const IntRect place{layout.movie_x, layout.movie_y, layout.movie_width, layout.movie_height};
  hvgl::IMemoryAllocator* allocator = m_p_window_allocator;
  const uint32_t z = m_z_key + kPictureZ;
  CImageSprite& background = m_stills[0];
  CImageSprite& plan = m_stills[1];
  // Without a valid plan record, the background is shown alone with the gate sounds.
  const bool plan_record = m_plan_index >= 0 && GetHisaku(m_plan_index) != nullptr;
  if (plan_record) {
    // A plan whose picture cannot be had shows nothing; one without a
    // picture (a code outside the table) shows the background alone.
    if (pictures.plan < 0 || ShowPicture(&plan, pictures.plan, place, z + 1, this, allocator)) {
      ShowPicture(&background, pictures.background, place, z, this, allocator);
      // The plan's picture lies one z step above the background and starts transparent;
      // RunPlanStill then raises its opacity over it.
      plan.SetOpacity(0);
      TraceMovie("stills", 0);
      RunPlanStill(&background, &plan);
    }
  } else {
    ShowPicture(&background, pictures.background, place, z, this, allocator);
    TraceMovie("stills", 0);
    RunGateStill();
  }
  // Both sprites are members and would outlast this call, so they are released on every path, also
  // when nothing was shown.
  plan.Release();
  background.Release();
}

void CMovieHisakuGateWindow::RunPlanStill(CImageSprite* background, CImageSprite* plan) {
  // The timing is told whether a battle scene with a nonzero mode is open, the same test Close
  // uses before clearing the wait timer.
  HisakuStillTiming timing(platform::Clock::NowMs(), m_battle.scene_open && m_battle.battle_mode != 0);
  bool clicked_before = false;
  // The plan's picture reached full opacity / a frame has shown it so.
  bool opaque = false, opaque_traced = false;
  for (uint32_t now = platform::Clock::NowMs(); !timing.Ended(now); now = platform::Clock::NowMs()) {
    PumpOneFrame();
    // Opacity set in one pass is drawn by the next pass's frame, so the trace waits until that
    // frame has been pumped.
    if (opaque && !opaque_traced) {
      opaque_traced = true;
      TraceMovie("still-shown", 0);
    }
    platform::Clock::SleepMs(1);
    // Read again because the frame and the sleep took time; click, opacity and sound all use this
    // one moment.
    now = platform::Clock::NowMs();
    const bool clicked = m_skippable && ConsumeClickLatch();
    // Clicks seen in consecutive passes count once. The still ends at once only if the timing says
    // so; otherwise the loop runs on.
    if (clicked && !clicked_before && timing.Click(now)) break;
    clicked_before = clicked;
    plan->SetOpacity(timing.Opacity(now));
    opaque = timing.Opacity(now) == 255;
    if (timing.TakeFadeEndSound(now)) PlaySoundEffect(kFadeEndSound);
    // After the fade the plan's picture covers the background, which can go; without a plan
    // surface the background is all there is and stays. The signed difference keeps the test right
    // across a clock wrap.
    if (plan->m_p_own_surface != nullptr && static_cast<int32_t>(now - timing.fade_end()) > 0)
      background->SetVisible(false);
  }
}

// One sound plays at once, the second after 1000 ms and the picture ends at 3000 ms. A click ends
// it earlier, even before the second sound.
void CMovieHisakuGateWindow::RunGateStill() {
  const uint32_t t0 = platform::Clock::NowMs();
  PlaySoundEffect(kFadeEndSound);
  bool gate_sound = false;
  while (Since(t0) < kGateEnd) {
    PumpOneFrame();
    platform::Clock::SleepMs(1);
    if (!gate_sound && Since(t0) >= kGateSoundAt) {
      PlaySoundEffect(kGateSound);
      gate_sound = true;
    }
    if (m_skippable && ConsumeClickLatch()) break;
  }
}

int CMovieHisakuGateWindow::Close() {
  if (!IsOpen()) return 0;
  if (m_p_frame_surface != nullptr) {
    // The sprite lets go of the surface before it is deleted, or it would still point at freed
    // pixels.
    SetSpriteSource(nullptr, {0, 0, 0, 0});
    DeleteSurface(m_p_frame_surface);
    m_p_frame_surface = nullptr;
  }
  if (g_p_display_manager != nullptr) g_p_display_manager->m_p_modal_root = m_p_prev_modal_root;
  m_p_prev_modal_root = nullptr;
  CWindow::Close();
  m_caption.Release();
  ReleaseGraphics();
  if (COrvexScreenEffect* effect = Darkening()) {
    effect->Stop(kDarkeningMs, false);
    // Waits for full brightness only when no other user still holds the darkening; with one left,
    // the amount need not reach 0 and the wait could run its full five seconds.
    if (effect->m_nesting == 0) PumpUntilAmount(effect, 0);
  }
  // Comes after the wait for the fade, so the battle's wait timer does not keep a start from
  // before this window was gone.
  if (m_battle.scene_open && m_battle.battle_mode != 0 && m_battle.clear_wait_start != nullptr)
    m_battle.clear_wait_start(m_battle.context);
  TraceMovie("closed", 0);
  return 1;
}
