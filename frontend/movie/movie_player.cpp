#include "frontend/movie/movie_player.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "data/gamedata/game_data.h"
#include "data/gamedata/record_layouts.h"
#include "data/gamedata/seeded_random.h"
#include "data/resources/game_config.h"
#include "foundation/err_log.h"
#include "foundation/file_wait.h"
#include "foundation/hvgl/file_system.h"
#include "foundation/hvgl/memory_allocator.h"
#include "foundation/hvgl/system.h"
#include "foundation/user_paths.h"
#include "frontend/movie/sleep_while_playing.h"
#include "graphics/display/display_manager.h"
#include "graphics/skin/raw_images.h"
#include "platform/clock.h"
#include "platform/frame_window.h"
#include "platform/media/media_window.h"
#include "platform/native_path.h"
#include "platform/window_state.h"
#include "sound/game/sound_calls.h"
#include "sound/game/sound_manager.h"

namespace {

constexpr int32_t kPlanFlagRows[11] = {17250, 24350, 31450, 38550, 45650, 52750, 59850, 66950, 74050, 81150, 88250};
constexpr int32_t kVariantRows[2][11] = {{14650, 21350, 28150, 34850, 41550, 48350, 55050, 61750, 68550, 75250, 81950},
                                         {7650, 14350, 21150, 27850, 34550, 41350, 48050, 54750, 61550, 68250, 74600}};

struct Cue {
  int32_t time_ms;
  int32_t line;
  int32_t kind;  // 0 the officer's own line, 1 the line of its voice type
  int32_t slot;
};
constexpr Cue kCues[CSingleCombatMovieCallback::kCueCount] = {
    {11280, 0, 1, 0}, {12230, 1, 1, 1}, {19040, 2, 1, 0}, {27000, 1, 1, 0}, {30090, 0, 0, 0}, {32140, 0, 0, 1},
    {34090, 1, 0, 0}, {36220, 1, 0, 1}, {41110, 1, 0, 0}, {46000, 1, 0, 1}, {47120, 2, 0, 0}, {49190, 2, 0, 1},
    {51060, 3, 0, 0}, {54130, 3, 0, 1}, {65140, 4, 0, 0}, {70800, 4, 0, 1}};

bool SoundOutputOn() {
  const CSoundManager* manager = GetSoundManager();
  return manager != nullptr && manager->output_enabled();
}

bool CursorInClientArea() {
  if (g_p_display_manager == nullptr) return false;
  const IntPoint p = g_p_display_manager->GetCursorClientPos();
  platform::Rect client{};
  return platform::GetClientRect(platform::GetFrameWindow(), &client) && client.Contains(p.x, p.y);
}

bool FrameWindowIconic() { return platform::IsIconic(platform::GetFrameWindow()); }

// The movie's file under the installation folder, as this system names it.
const char* MovieInstallPath(int movie) { return GetInstallPath(GetMoviePath(movie)); }

// The path as the log writes it ('/' between folders).
void LogOpenFailure(int rc, const char* path) {
  char native[hvgl::kFilePathCapacity];
  if (!platform::ToNativePath(path, native, sizeof(native))) std::snprintf(native, sizeof(native), "%s", path);
  char line[hvgl::kFilePathCapacity + 64];
  std::snprintf(line, sizeof(line), "failed(err [%d]) to open %s to read\n", rc, native);
  g_err_log.Write(line);
}

template <typename T, typename... Args>
T* MakeCallback(hvgl::IMemoryAllocator* allocator, Args&&... args) {
  if (allocator == nullptr) return new (std::nothrow) T(std::forward<Args>(args)...);
  const hvgl::AllocTag tag{hvgl::kAllocCategoryGame, 0, 0};
  void* memory = allocator->Alloc(static_cast<int>(sizeof(T)), &tag);
  return memory ? new (memory) T(std::forward<Args>(args)...) : nullptr;
}

void DestroyCallback(hvgl::IMemoryAllocator* allocator, CMovieCallback* callback) {
  if (allocator == nullptr) {
    delete callback;
    return;
  }
  callback->~CMovieCallback();
  allocator->Free(callback);
}

}  // namespace

// --- CMovieCallback ---------------------------------------------------------

CMovieCallback::CMovieCallback(const MoviePlayerParams& params) : m_params(params) {}

CMovieCallback::~CMovieCallback() = default;

int64_t CMovieCallback::PositionMs() const { return m_hwnd ? m_hwnd->PositionMs() : 0; }

void CMovieCallback::CreateMovieWindow() {
  if (m_params.movie < 0 || m_params.movie >= kMovieCount) return;
  char native[hvgl::kFilePathCapacity];
  const char* path = MovieInstallPath(m_params.movie);
  if (!platform::ToNativePath(path, native, sizeof(native))) return;
  m_hwnd = platform::CreateMediaWindow(native, GetSoundOutputDevice());
  if (!m_hwnd) return;
  m_hwnd->Move(m_params.x, m_params.y, m_params.width, m_params.height);
  platform::Rect source{};
  if (m_hwnd->GetSource(&source) && source.Height() > source.Width() * 9 / 16) {
    source.bottom = source.top + source.Width() * 9 / 16;
    m_hwnd->PutSource(source);
  }
  m_volume = m_params.movie <= 3 ? GetBgmVolumeSetting() * 1000 / 100 : GetSeVolumeSetting() * 800 / 100;
  if (SoundOutputOn()) {
    m_hwnd->SetVolume(m_volume);
    m_muted = 0;
  } else {
    m_hwnd->SetVolume(0);
    m_muted = 1;
  }
  const uint32_t start = platform::Clock::NowMs();
  while (platform::Clock::NowMs() - start < 100) {
    if (m_skip_requested) break;
    CallFramePumpHook();
    frontend::SleepWhilePlaying(10);
  }
}

void CMovieCallback::RegisterSteps() {
  const platform::WindowHandle frame = platform::GetFrameWindow();
  if (platform::GetCapture() != frame) platform::SetCapture(frame);
  CreateMovieWindow();
  if (!m_hwnd || FrameWindowIconic()) {
    // No window (or none while minimised): the movie counts as finished.
    if (m_hwnd) {
      OnUnregister();
    } else {
      platform::ReleaseCapture();
    }
    return;
  }
  if (m_hwnd->Play() != 0) {
    OnUnregister();
    return;
  }
  m_hwnd->Show(true);
  m_length_ms = m_hwnd->LengthMs();
  m_hidden_at_end = 0;
  SetMovieActive(1);
}

void CMovieCallback::OnRegister() { RegisterSteps(); }

void CMovieCallback::OnUnregister() {
  // A second call (the player's destructor after a close) finds no window.
  if (!m_hwnd) return;
  m_hwnd->Stop();
  m_hwnd->Show(false);
  m_hwnd->Close();
  m_hwnd.reset();
  platform::ReleaseCapture();
  SetMovieActive(0);
}

void CMovieCallback::OnTick() {
  if (!m_hwnd) return;
  const bool inside = CursorInClientArea();
  const platform::WindowHandle frame = platform::GetFrameWindow();
  if (inside) {
    if (platform::GetCapture() != frame) platform::SetCapture(frame);
  } else if (platform::GetCapture() == frame) {
    platform::ReleaseCapture();
  }
  if (m_hwnd->Mode() != platform::kMediaModeStop && m_hwnd->PositionMs() + 50 >= m_length_ms && !m_hidden_at_end) {
    m_hwnd->Show(false);
    m_hidden_at_end = 1;
  }
  if (ConsumeClickLatch() && inside) OnSkip();
  if (!m_hwnd) return;
  const bool on = SoundOutputOn();
  if (on && m_muted) {
    m_hwnd->SetVolume(m_volume);
    m_muted = 0;
  } else if (!on && !m_muted) {
    m_hwnd->SetVolume(0);
    m_muted = 1;
  }
}

void CMovieCallback::OnSkip() { m_skip_requested = 1; }

void CMovieCallback::OnSuspend() {
  m_saved_position_ms = PositionMs();
  OnUnregister();
}

void CMovieCallback::OnResume() {
  ResetClickLatch();
  m_skip_requested = 0;
  RegisterSteps();
  if (!m_hwnd) return;
  frontend::SleepWhilePlaying(100);
  PlayFromClamped(m_saved_position_ms);
}

void CMovieCallback::PlayFromClamped(int64_t ms) {
  if (!m_hwnd) return;
  const int64_t at = std::max<int64_t>(0, std::min<int64_t>(ms, m_length_ms - 1));
  if (m_hwnd->PlayFrom(at) != 0) OnUnregister();
}

// --- CHisakuMovieCallback ---------------------------------------------------

CHisakuMovieCallback::CHisakuMovieCallback(const MoviePlayerParams& params)
    : CMovieCallback(params), m_plan_index(params.plan) {
  const CHisaku* record = m_plan_index >= 0 ? GetHisaku(m_plan_index) : nullptr;
  m_uses_variant_rows = record != nullptr && record->record() != nullptr &&
                                (gamedata::LoadLe32(record->record() + 88) & kHisakuMovieFlag) == 0
                            ? 1
                            : 0;
}

bool CHisakuMovieCallback::Segment(int32_t* start, int32_t* end, int32_t* intro_end) const {
  const int32_t* rows = m_uses_variant_rows ? kVariantRows[m_params.variant ? 1 : 0] : kPlanFlagRows;
  const int index = m_uses_variant_rows ? m_plan_index - 10 : m_plan_index;
  if (index < 0 || index > 9) return false;
  *start = rows[index];
  *end = rows[index + 1];
  *intro_end = rows[0];
  return true;
}

void CHisakuMovieCallback::OnRegister() {
  CMovieCallback::OnRegister();
  if (!m_hwnd) return;
  int32_t start = 0, end = 0, intro_end = 0;
  if (!Segment(&start, &end, &intro_end)) {
    char line[96];
    std::snprintf(line, sizeof(line), "plan %d has no segment in movie %d\n", m_plan_index, m_params.movie);
    g_err_log.Write(line);
    OnUnregister();
    return;
  }
  if (m_params.variant) {
    m_phase = 1;
    PlayFromClamped(start);
  }
}

void CHisakuMovieCallback::OnTick() {
  CMovieCallback::OnTick();
  if (!m_hwnd) return;
  int32_t start = 0, end = 0, intro_end = 0;
  if (!Segment(&start, &end, &intro_end)) return;
  const int64_t position = m_hwnd->PositionMs();
  if (m_phase == 0) {
    if (position > intro_end - 300) {
      PlayFromClamped(start);
      m_phase = 1;
    }
  } else if (position > end - 300) {
    OnUnregister();
  }
}

void CHisakuMovieCallback::OnSkip() {
  int32_t start = 0, end = 0, intro_end = 0;
  if (m_phase == 0 && Segment(&start, &end, &intro_end)) {
    PlayFromClamped(start);
    m_phase = 1;
  } else {
    m_skip_requested = 1;
  }
}

// --- CSingleCombatMovieCallback ----------------------------------------------

const int32_t CSingleCombatMovieCallback::kBoundaries[kSegmentCount + 1] = {
    0,     3150,  4339,  10126, 17803, 23654, 29262, 31517, 33532, 35726, 38203,  43010, 47185,
    49167, 51189, 54252, 56848, 60516, 64987, 70041, 74915, 86841, 95842, 103251, 107283};

CSingleCombatMovieCallback::CSingleCombatMovieCallback(const MoviePlayerParams& params, int player_side)
    : CMovieCallback(params), m_officers{params.officer0, params.officer1}, m_player_side(player_side) {}

void CSingleCombatMovieCallback::OnTick() {
  CMovieCallback::OnTick();
  if (!m_hwnd) return;
  const int64_t position = m_hwnd->PositionMs();
  for (int i = 0; i < kCueCount; ++i) {
    const Cue& cue = kCues[i];
    if (position <= cue.time_ms - 150 || position >= cue.time_ms + 150) {
      m_cue_played[i] = false;
      continue;
    }
    if (m_cue_played[i]) continue;
    const int slot = m_player_side == 1 ? 1 - cue.slot : cue.slot;
    CPerson* officer = m_officers[slot] >= 0 ? GetPerson(m_officers[slot]) : nullptr;
    if (officer == nullptr || officer->record() == nullptr) continue;
    if (cue.kind == 0) {
      PlayOfficerSingleCombatVoice(officer, cue.line);
    } else {
      PlaySingleCombatVoiceByType(gamedata::person::SpeechTone::Get(officer->record()), cue.line);
    }
    m_cue_played[i] = true;
  }
  const int current = GetSingleCombatSegment(this);
  if (m_current_segment >= 3 && m_current_segment <= 5 && current != m_current_segment) {
    // The loop segment ran out: one of the other two.
    const int r = SeededRandom(1, static_cast<int32_t>(platform::Clock::NowMs()), 0, 0, 0);
    PlaySingleCombatSegment(this, (m_current_segment + r - 2) % 3 + 3);
  } else {
    m_current_segment = current;
  }
}

// --- CMoviePlayer -------------------------------------------------------------

CMoviePlayer::CMoviePlayer() = default;

CMoviePlayer::~CMoviePlayer() {
  if (m_callback == nullptr) return;
  UnregisterCallback(m_callback, GetCallbackRegistry());
  // Unregistered already (or never registered): the window may still be
  // open.
  m_callback->OnUnregister();
  DestroyCallback(m_params.allocator, m_callback);
  m_callback = nullptr;
}

void CMoviePlayer::SetParams(const MoviePlayerParams& params) { m_params = params; }

int CMoviePlayer::Play() {
  // The listed indexes are the values from the movie index on; at most five
  // of them lie inside the record.
  const int32_t listed[5] = {m_params.movie, m_params.file_count, m_params.plan, m_params.officer0, m_params.officer1};
  const int count = std::min(m_params.file_count, 5);
  for (int i = 0; i < count; ++i) {
    const int movie = listed[i];
    if (movie < 0 || movie >= kMovieCount) continue;
    hvgl::FileSystemRoot* root = hvgl::GetFileSystemRoot();
    if (root == nullptr) return 0;
    const char* path = MovieInstallPath(movie);
    hvgl::FileHandle handle = hvgl::kFileHandleClosedValue;
    const int rc = root->Open(path, hvgl::kFileModeRead, 2, &handle, 0, false);
    if (rc != 0) {
      LogOpenFailure(rc, path);
      return 0;
    }
    if (handle == hvgl::kFileHandleClosedValue || handle == 0) return 0;
    root->Close(&handle, false);
  }
  Start();
  return 1;
}

void CMoviePlayer::Start() {
  if (m_callback != nullptr) return;
  const int movie = m_params.movie;
  if (movie < 0 || movie >= kMovieCount) return;
  if (movie >= 4 && movie <= 6) {
    m_callback = MakeCallback<CHisakuMovieCallback>(m_params.allocator, m_params);
  } else if (movie >= 9) {
    m_callback = MakeCallback<CSingleCombatMovieCallback>(m_params.allocator, m_params, player_side_);
  } else {
    m_callback = MakeCallback<CMovieCallback>(m_params.allocator, m_params);
  }
  if (m_callback != nullptr) RegisterCallback(GetCallbackRegistry(), m_callback);
}

// --- Queries ----------------------------------------------------------------------

bool IsMovieFinished(const CMoviePlayer* player) {
  const CMovieCallback* callback = player ? player->callback() : nullptr;
  return callback == nullptr || callback->m_hwnd == nullptr || callback->m_hwnd->Mode() == platform::kMediaModeStop;
}

int64_t GetPlayerPosition(const CMoviePlayer* player) {
  return player && player->callback() ? player->callback()->PositionMs() : 0;
}

bool IsSkipRequested(const CMoviePlayer* player) {
  return player && player->callback() && player->callback()->m_skip_requested != 0;
}

void PauseMovieWindow(CMovieCallback* callback) {
  if (callback == nullptr || !callback->m_hwnd) return;
  callback->m_hwnd->Show(false);
  callback->m_hwnd->Pause();
}

void ResumeMovieWindow(CMovieCallback* callback) {
  if (callback == nullptr || !callback->m_hwnd) return;
  callback->m_hwnd->Show(true);
  callback->m_hwnd->Resume();
}

int GetSingleCombatSegment(const CSingleCombatMovieCallback* callback) {
  if (callback == nullptr || !callback->m_hwnd) return CSingleCombatMovieCallback::kSegmentCount;
  const int64_t position = callback->m_hwnd->PositionMs();
  const auto& s = CSingleCombatMovieCallback::kBoundaries;
  for (int n = 0; n < CSingleCombatMovieCallback::kSegmentCount; ++n) {
    if (s[n] <= position && position < s[n + 1] - 300) return n;
  }
  return CSingleCombatMovieCallback::kSegmentCount;
}

void PlaySingleCombatSegment(CSingleCombatMovieCallback* callback, int segment) {
  if (callback == nullptr || segment < 0 || segment >= CSingleCombatMovieCallback::kSegmentCount) return;
  callback->PlayFromClamped(CSingleCombatMovieCallback::kBoundaries[segment]);
  callback->m_current_segment = segment;
}

bool IsSingleCombatSegmentOver(const CSingleCombatMovieCallback* callback, int segment) {
  if (callback == nullptr || !callback->m_hwnd || callback->m_hwnd->Mode() == platform::kMediaModeStop) return true;
  return GetSingleCombatSegment(callback) != segment;
}

bool IsBeforeSingleCombatSegmentEnd(const CSingleCombatMovieCallback* callback, int segment) {
  if (callback == nullptr || !callback->m_hwnd || segment < 0 || segment >= CSingleCombatMovieCallback::kSegmentCount)
    return false;
  return callback->m_hwnd->PositionMs() < CSingleCombatMovieCallback::kBoundaries[segment + 1] - 300;
}
