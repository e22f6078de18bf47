// The duel screen: the window on which a duel is watched and, when the
// local player plays by hand, played. The duel rules call it at their fixed
// points (battle::DuelWindow); it shows both hands as card buttons, the
// specials, the hit-point and time gauges, the plays put down and the
// result, with the duel movie behind them when one plays.
//
// Window's thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "battle/presentation/duel/duel_layout.h"
#include "battle/presentation/duel_rules/duel_rules.h"
#include "battle/presentation/movies/battle_movies.h"
#include "graphics/view/window.h"
#include "ui/sprites/bar_with_number.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/caption_button.h"

class CEffectAnime;

namespace battle {

class AdviceHooks;
class BattleHud;

inline constexpr int32_t kDuelScreenViewId = 0x7ffff;
inline constexpr uint32_t kDuelScreenZ = 0x30000;
inline constexpr int32_t kDuelLocalCardId = 4096;
inline constexpr int32_t kDuelOtherCardId = 8192;
inline constexpr int32_t kDuelSpecialId[2] = {0x20111205, 0x20111206};
inline constexpr int32_t kDuelConfirmId = 828;
inline constexpr int32_t kDuelImageGroups[2] = {83, 87};
inline constexpr int32_t kDuelCardFaceBase[3] = {1181, 1186, 1191};
inline constexpr int32_t kDuelCardBack = 1206;
inline constexpr int32_t kDuelSpecialBase[2] = {1196, 1201};
inline constexpr int32_t kDuelBoutPicture = 1213;
inline constexpr uint32_t kDuelSegmentWaitMs = 10000;
inline constexpr uint32_t kDuelFinalWaitMs = 5000;
inline constexpr uint32_t kDuelAutoMessageMs = 5000;

// What the screen reaches besides the duel's state: the allocator of its
// surfaces, the screen size, the movie slot and the advice slot; whether
// movies are on (the movie setting above 0) and whether the opening's
// messages close by themselves (online, or an automatic duel without a
// player commander).
struct DuelScreenSetup {
  hvgl::IMemoryAllocator* allocator = nullptr;
  IntSize screen{1280, 720};
  BattleMovies* movies = nullptr;
  AdviceHooks* advice = nullptr;
  bool movies_on = false;
  bool messages_close_alone = false;
  // The player's side for the movie's callbacks.
  int32_t player_side = 0;
  // The battle's HUD (null: no battle shown): hidden while the screen is
  // open, and its view, the battle scene's window, parents the screen, so
  // that the pointer reaches the screen whichever of the two is active.
  BattleHud* hud = nullptr;
};

class CBtlSingleCombatUI final : public DuelWindow {
 public:
  explicit CBtlSingleCombatUI(const DuelScreenSetup& setup);
  ~CBtlSingleCombatUI() override;
  CBtlSingleCombatUI(const CBtlSingleCombatUI&) = delete;
  CBtlSingleCombatUI& operator=(const CBtlSingleCombatUI&) = delete;

  // ---- DuelWindow.
  void Open(const DuelState& s, const BtlSetupOfficer* local, const BtlSetupOfficer* other, int32_t strength_local,
            int32_t strength_other) override;
  void Opening(const DuelState& s) override;
  void ShowHands(const DuelState& s) override;
  bool PollPlay(DuelPlay* play) override;
  void TickTimer(uint32_t elapsed_ms) override;
  void ClearSelection() override;
  void ShowOutcome(const DuelState& s, int32_t change_local, int32_t change_other, int32_t hp_local) override;
  void Final(const DuelState& s) override;
  void Close() override;
  void SuspendCallbacks() override;

  // ---- The window: its buttons' clicks.
  int OnEvent(const ViewEvent& event);
  CWindow& window() { return window_; }
  // The local card i is pointed at (-1: none): the matchup icons compare
  // with it.
  void PointCard(int i);

  // What tests read.
  bool shown() const { return open_; }
  const DuelPlay& selection() const { return selection_; }
  bool confirmed() const { return confirmed_; }
  int32_t shown_bouts() const { return shown_bouts_; }
  COrvexStrButton& card_button(int side, int i) { return cards_[side & 1][i]; }
  COrvexButton& special_button(int side, int j) { return specials_[side & 1][j]; }
  COrvexButton& confirm_button() { return confirm_; }
  const SegmentedGauge& time_gauge() const { return time_gauge_; }
  const SegmentedGauge& hp_front() const { return hp_front_; }
  // The matchup icon's part over the other side's card i (-1 hidden).
  int32_t matchup_icon(int i) const { return matchup_part_[i]; }
  // The shown total of the selection (its values times the preview
  // multiplier), -1 when nothing is selected.
  int32_t preview_total() const { return preview_total_; }
  int32_t bout_picture() const { return bout_part_; }
  int32_t result_picture() const { return result_picture_; }
  bool movie_playing() const { return movie_ != nullptr; }
  // Every segment the movie was asked to play, in order.
  const std::vector<int>& segments_played() const { return segments_; }
  // Whether the last segment wait gave up (the movie dropped).
  bool gave_up_a_wait() const { return gave_up_; }
  // Effect animations asked for (specials coming in, winner marks), and
  // where the last winner mark ended, in the window.
  int32_t effects_played() const { return effects_played_; }
  IntPoint winner_mark_at() const { return winner_mark_at_; }

 private:
  struct ShownCard {
    int32_t kind = -1;
    int32_t value = -1;
  };
  bool Build(const DuelState& s);
  void BuildCard(int side, int i);
  void BuildSpecial(int side, int j);
  void DrawPanel(int side, const BtlSetupOfficer* entry, int32_t strength);
  void SetCardFace(int side, int i, const ShownCard& card, int32_t multiplier);
  void ShowCardBack(int side, int i);
  void RefreshPreview();
  void RefreshConfirm();
  void RefreshMatchups(int pointed);
  void DisableLocalInput();
  // The selection confirmed for the player (the hand's first card into an
  // empty selection), as when the time runs out.
  void ConfirmForThePlayer();
  void ClickCard(int i);
  void ClickSpecial(int j);
  // The frame step until `done` or `limit_ms` passed; false when it gave up.
  bool WaitUntil(uint32_t limit_ms, const std::function<bool()>& done);
  void Pause(uint32_t ms);
  // An effect animation at a point of the window, over its sprites (null
  // without the effect manager).
  CEffectAnime* PlayScreenEffect(IntPoint at, bool looped);
  void ShowWinnerMark(int panel);
  // Runs `step` with 0..1 over `ms`, one frame at a time, ending at 1.
  void Animate(uint32_t ms, const std::function<void(float)>& step);
  // Plays a segment and waits for it (at most 10000 ms); a give-up drops
  // the movie.
  void PlaySegmentAndWait(int segment);
  void PlaySegment(int segment);
  void DropMovie();
  void ShowAdvice(int n);
  void TurnOver(int side, const DuelPlay& play);
  void ShowPlays(const DuelPlay& local, const DuelPlay& other);
  void ShowResultPicture(int32_t id);
  void SetSpritePart(CImageSprite* sprite, int32_t part, bool visible);
  std::vector<COrvexSprite*> OwnSprites();

  // The window the screen's views hang under; its events come to OnEvent.
  class ScreenWindow final : public CWindow {
   public:
    explicit ScreenWindow(CBtlSingleCombatUI* owner) : owner_(owner) {}
    int OnEvent(const ViewEvent& event) override { return owner_->OnEvent(event); }
    int WindowEvent(const ViewEvent& event) { return CWindow::OnEvent(event); }

   private:
    CBtlSingleCombatUI* owner_;
  };

  DuelScreenSetup setup_;
  ScreenWindow window_{this};
  bool open_ = false;
  // The battle's HUD was hidden by the screen's opening.
  bool hud_hidden_ = false;
  // A wait of the screen's took a quit from the frame pump: the waits that
  // follow end at once.
  bool quit_ = false;
  bool automatic_ = false;
  bool online_ = false;
  int32_t local_side_ = 0;
  int32_t local_kind_ = 0;
  int32_t other_kind_ = 0;
  const BtlSetupOfficer* entry_[2] = {};
  int32_t strength_[2] = {};
  COrvexSurface* background_ = nullptr;
  COrvexStrButton cards_[2][kDuelHandMax];
  COrvexButton specials_[2][2];
  COrvexButton confirm_;
  CFontSprite panels_[2];
  CImageSprite banner_;
  CImageSprite bout_;
  CImageSprite matchups_[kDuelHandMax];
  CImageSprite plays_[2];
  CImageSprite play_specials_[2];
  CImageSprite preview_;
  CFontSprite preview_caption_;
  CImageSprite result_;
  SegmentedGauge hp_back_{};
  SegmentedGauge hp_front_{};
  SegmentedGauge time_gauge_{};
  bool time_gauge_shown_ = false;
  // The selection being built, the confirmed flag, the bouts shown.
  DuelPlay selection_;
  bool confirmed_ = false;
  int32_t shown_bouts_ = 0;
  ShownCard shown_[2][kDuelHandMax];
  int32_t shown_special_[2][2] = {};
  int32_t matchup_part_[kDuelHandMax] = {-1, -1, -1, -1, -1};
  int32_t preview_total_ = -1;
  int32_t bout_part_ = -1;
  int32_t result_picture_ = -1;
  int32_t pointed_ = -1;
  std::unique_ptr<DuelMoviePlayer> movie_;
  std::vector<int> segments_;
  bool gave_up_ = false;
  int32_t effects_played_ = 0;
  IntPoint winner_mark_at_{-1, -1};
  bool callbacks_suspended_ = false;
  bool groups_loaded_ = false;
};

}  // namespace battle
