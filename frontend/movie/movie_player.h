// The movie player and its per-frame callbacks. CMoviePlayer checks that the
// movie's files can be opened and registers the callback that suits the
// movie; the frame pump then ticks it. CMovieCallback owns the media window
// (platform/media/): volume from the settings, the sound switch, the mouse
// capture, hiding just before the end and a click as a skip.
// CHisakuMovieCallback plays one secret plan's segment of a plan movie;
// CSingleCombatMovieCallback plays the duel movie with the officers' lines
// at their cues and a random fighting loop.
//
// Movies: 0..3 logos, opening and ending; 4 plans with the plan flag; 5 and
// 6 the other plans (variants 0 and 1); 7 and 8 gate breaches; 9..12 single
// combats. Window's thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "graphics/skin/raw_images.h"  // kMovieCount, GetMoviePath
#include "ui/widgets/callback_registry.h"

namespace hvgl {
class IMemoryAllocator;
}
namespace platform {
class MediaWindow;
}

// A plan movie's record carries this flag (word 88) when it plays movie 4.
inline constexpr uint32_t kHisakuMovieFlag = 0x100;

struct MoviePlayerParams {
  hvgl::IMemoryAllocator* allocator = nullptr;  // the callbacks' allocator; null: the heap
  int32_t x = 0;                                // the movie's place in client coordinates
  int32_t y = 0;
  int32_t width = 1280;
  int32_t height = 720;
  int32_t movie = 0xFF;    // 0..12; none by default
  int32_t file_count = 0;  // movie files checked before starting (callers pass 1)
  int32_t plan = -1;       // secret plan 0..19 (movies 4..6)
  int32_t officer0 = -1;   // person indexes of a single combat (movies 9..12)
  int32_t officer1 = -1;
  int32_t variant = 0;  // movies 4..6: play the plan's segment at once from the variant rows
};

class CMovieCallback : public CCallbackBase {
 public:
  explicit CMovieCallback(const MoviePlayerParams& params);
  virtual ~CMovieCallback();
  CMovieCallback(const CMovieCallback&) = delete;
  CMovieCallback& operator=(const CMovieCallback&) = delete;

  void OnRegister() override;
  void OnUnregister() override;
  void OnTick() override;
  void OnSuspend() override;
  void OnResume() override;
  virtual void OnSkip();

  // Opens the media window at the parameters' place, crops a picture
  // taller than 16:9 to its top, sets the volume and lets it settle for up
  // to 100 ms (frames pumped).
  void CreateMovieWindow();
  // Plays from min(ms, length - 1), at least 0; an error closes the window.
  void PlayFromClamped(int64_t ms);

  platform::MediaWindow* window() const { return m_hwnd.get(); }
  int64_t PositionMs() const;

  MoviePlayerParams m_params;
  std::unique_ptr<platform::MediaWindow> m_hwnd;
  int64_t m_length_ms = 0;
  int32_t m_hidden_at_end = 0;
  int64_t m_saved_position_ms = 0;
  int32_t m_skip_requested = 0;
  int32_t m_muted = 0;
  int32_t m_volume = 0;

 protected:
  // The base's OnRegister steps (OnResume runs these, never a derived one).
  void RegisterSteps();
};

class CHisakuMovieCallback : public CMovieCallback {
 public:
  explicit CHisakuMovieCallback(const MoviePlayerParams& params);
  void OnRegister() override;
  void OnTick() override;
  void OnSkip() override;

  // The plan's segment [start, end] and the intro's end, in ms; false when
  // the plan does not fit the table its record selects.
  bool Segment(int32_t* start, int32_t* end, int32_t* intro_end) const;

  int32_t m_plan_index = -1;
  int32_t m_uses_variant_rows = 0;
  int32_t m_phase = 0;  // 0 before the plan's segment, 1 in it
};

class CSingleCombatMovieCallback : public CMovieCallback {
 public:
  static constexpr int kSegmentCount = 24;
  static constexpr int kCueCount = 16;
  // Segment n is [kBoundaries[n], kBoundaries[n + 1]); 3, 4 and 5 loop.
  static const int32_t kBoundaries[kSegmentCount + 1];

  CSingleCombatMovieCallback(const MoviePlayerParams& params, int player_side);
  void OnTick() override;

  int32_t m_current_segment = 0;
  bool m_cue_played[kCueCount] = {};
  int32_t m_officers[2] = {-1, -1};
  int32_t m_player_side = 0;  // 1 swaps the officers' lines
};

class CMoviePlayer {
 public:
  CMoviePlayer();
  virtual ~CMoviePlayer();
  CMoviePlayer(const CMoviePlayer&) = delete;
  CMoviePlayer& operator=(const CMoviePlayer&) = delete;

  // 1 started, 0 not: every listed movie file must open for reading.
  virtual int Play();
  virtual void SetParams(const MoviePlayerParams& params);
  // Creates and registers the callback that suits the movie (nothing when
  // one exists or the index is not a movie).
  virtual void Start();

  // The duel's side of the player (its officer speaks slot 0's lines).
  void SetPlayerSide(int side) { player_side_ = side; }
  CMovieCallback* callback() const { return m_callback; }
  const MoviePlayerParams& params() const { return m_params; }

  MoviePlayerParams m_params;
  CMovieCallback* m_callback = nullptr;

 private:
  int player_side_ = 0;
};

bool IsMovieFinished(const CMoviePlayer* player);
int64_t GetPlayerPosition(const CMoviePlayer* player);
bool IsSkipRequested(const CMoviePlayer* player);
// The duel screen: hide and pause, show and resume.
void PauseMovieWindow(CMovieCallback* callback);
void ResumeMovieWindow(CMovieCallback* callback);
// The segment 0..23 the position is in, 24 in the last 300 ms of a segment
// (or without a window).
int GetSingleCombatSegment(const CSingleCombatMovieCallback* callback);
void PlaySingleCombatSegment(CSingleCombatMovieCallback* callback, int segment);
// Over once the position has left the segment, or the movie stopped or
// closed.
bool IsSingleCombatSegmentOver(const CSingleCombatMovieCallback* callback, int segment);
bool IsBeforeSingleCombatSegmentEnd(const CSingleCombatMovieCallback* callback, int segment);
