// The duel rules: two officers' units play at most five bouts of cards and
// specials, dealt from their abilities. Every random choice is a
// SeededRandom of the duel state, so both machines of an online battle
// compute the same hands, the same computer choices and the same result;
// each machine chooses only its own side's play and takes the other one
// from the peer as a 7-byte message.
//
// The rules draw nothing: they call a DuelWindow at fixed points. The
// duel screen implements it; NullDuelWindow (every duel automatic, nothing
// shown) serves headless worlds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "battle/duel_outcome.h"

namespace battle {

class BattleWorld;
class CUnitFormation;
struct BtlSetupOfficer;

inline constexpr int kDuelHandMax = 5;
inline constexpr int kDuelBouts = 5;
inline constexpr uint8_t kDuelNothing = 255;  // no kind, no value, no special
inline constexpr int32_t kDuelStartHitPoints = 100;
// The hit-point difference that ends a duel before its fifth bout.
inline constexpr int32_t kDuelDecisiveGap = 200;

// One card of a hand: kind 0..2 (a single-combat card) and value 3..9.
struct DuelCard {
  int32_t kind = -1;
  int32_t value = -1;
};
static_assert(sizeof(DuelCard) == 8);

// What one side puts down in a bout; also the wire format between peers.
// Values are filled from the front; 255 marks no card, no kind, no special.
struct DuelPlay {
  uint8_t kind = kDuelNothing;
  uint8_t values[kDuelHandMax] = {kDuelNothing, kDuelNothing, kDuelNothing, kDuelNothing, kDuelNothing};
  uint8_t special = kDuelNothing;  // 0, 1 or 255
};
static_assert(sizeof(DuelPlay) == 7);
inline constexpr std::size_t kDuelPlayBytes = sizeof(DuelPlay);

struct DuelState {
  void* m_surface = nullptr;  // what the window draws on
  int32_t m_hand_count[2] = {};
  DuelCard m_hand[2][kDuelHandMax] = {};  // compacted from the front, sorted
  int32_t m_hp[2] = {};
  int32_t m_online = 0;
  int32_t m_automatic = 0;
  int32_t m_no_display = 0;
  int32_t m_local_side = 0;
  int32_t m_other_side = 1;
  CUnitFormation* m_unit[2] = {};
  int32_t m_draw_count = 0;
  int32_t m_bout = 0;
  int32_t m_special[2][2] = {};  // per side, 1 while special 0 / 1 is available
  DuelPlay m_plays[kDuelBouts][2];
};

// The duel window as the rules call it. Every call but PollPlay and
// TickTimer happens only when the duel is displayed.
class DuelWindow {
 public:
  virtual ~DuelWindow() = default;
  // Whether a player chooses plays on this window; a window that takes none
  // makes every duel automatic.
  virtual bool TakesPlays() const { return true; }
  virtual void Open(const DuelState& s, const BtlSetupOfficer* local, const BtlSetupOfficer* other,
                    int32_t strength_local, int32_t strength_other) = 0;
  virtual void Opening(const DuelState& s) = 0;
  virtual void ShowHands(const DuelState& s) = 0;
  // True once the player confirmed a play, which `play` then holds.
  virtual bool PollPlay(DuelPlay* play) = 0;
  // The milliseconds since the bout began (online), 0 offline.
  virtual void TickTimer(uint32_t elapsed_ms) = 0;
  virtual void ClearSelection() = 0;
  // The bout's hit-point changes of both sides, and the local side's new
  // hit points.
  virtual void ShowOutcome(const DuelState& s, int32_t change_local, int32_t change_other, int32_t hp_local) = 0;
  virtual void Final(const DuelState& s) = 0;
  virtual void Close() = 0;
  // The peer failed: the window stops its frame callbacks before the
  // message.
  virtual void SuspendCallbacks() {}
};

class NullDuelWindow final : public DuelWindow {
 public:
  bool TakesPlays() const override { return false; }
  void Open(const DuelState&, const BtlSetupOfficer*, const BtlSetupOfficer*, int32_t, int32_t) override {}
  void Opening(const DuelState&) override {}
  void ShowHands(const DuelState&) override {}
  bool PollPlay(DuelPlay*) override { return true; }
  void TickTimer(uint32_t) override {}
  void ClearSelection() override {}
  void ShowOutcome(const DuelState&, int32_t, int32_t, int32_t) override {}
  void Final(const DuelState&) override {}
  void Close() override {}
};

// Eligibility (roll 0) and, with roll 1, the acceptance roll of a duel
// between the two units indexed by side: 1 or 0. Reads the current world.
int CheckDuelChallenge(CUnitFormation* const units[2], int roll);
// The same for a challenger and its target in either order.
int CheckDuelChallengeOf(CUnitFormation* a, CUnitFormation* b, int roll);

// The starting hand size of a side of strength `self` against `opp`: 3..5.
int DuelHandSize(int32_t self, int32_t opp);
// The weights of values 3..9 (w[0] is value 3) for strengths a against b.
void DuelValueWeights(int32_t a, int32_t b, int32_t w[7]);
// The weighted value draw after `draw_count` cards: 3..9, 4 when every
// weight is 0.
int32_t DrawDuelValue(int32_t draw_count, int32_t a, int32_t b);
// The seed of the card drawn as card c (0-based) of a duel.
int32_t DuelDrawSeed(int32_t c, int32_t abilities_self, int32_t abilities_opp, int32_t troops_self, int32_t troops_opp);
// The chance (out of P242 + 1) that a draw makes a special available.
int32_t DuelSpecialChance(bool skill11, int32_t str_self, int32_t str_opp);
// Draws one card for side s (appended while the hand has room).
void DrawDuelCard(DuelState* s, int side);
// Class ascending, value descending, stable; cards without a record keep
// their order.
void SortDuelHand(DuelCard* hand, int count);
// The matchup values of kinds p and q, normalised (see the rules): p beats
// q when *mp > *mq. A missing card record gives 0 and 0.
void ResolveDuelMatchup(int32_t p, int32_t q, int32_t* mp, int32_t* mq);
// The computer's play for side s against the other side in the state's bout.
DuelPlay ChooseDuelPlay(const DuelState& s, int side);
// Applies a bout's plays (local side first) to the hit points; the changes
// of both sides come back.
void ResolveDuelBout(DuelState* s, const DuelPlay& local, const DuelPlay& other, int32_t* change_local,
                     int32_t* change_other);
// The bout's end: specials used are spent, the played cards leave the
// hands, as many are drawn (side 0 first, while a hand has room), both
// hands sorted, the bout counted.
void EndDuelBout(DuelState* s);
// Whether `bytes` are a play side `side` can make from its hand and
// specials: exactly 7 bytes, the empty play or kind 0..2 with 1..5 values
// 3..9 from the front, all held, and special 0/1 (available) or none.
bool IsValidDuelPlay(const DuelState& s, int side, const uint8_t* bytes, std::size_t size);

int32_t SumDuelPlayValues(const DuelPlay& play);
int32_t CountDuelPlayValues(const DuelPlay& play);
void AddCardToDuelPlay(DuelPlay* play, const DuelCard& card);
int32_t RemoveValueFromDuelPlay(DuelPlay* play, const DuelCard& card);

// One duel: begun, run, closed, its result read.
class DuelRules {
 public:
  explicit DuelRules(DuelWindow* window);
  DuelRules(const DuelRules&) = delete;
  DuelRules& operator=(const DuelRules&) = delete;

  void ResetDuel();
  void BeginDuel(int local_side, const BtlSetupOfficer* local_entry, const BtlSetupOfficer* other_entry, void* surface,
                 int online, int automatic, int no_display, CUnitFormation* local_unit, CUnitFormation* other_unit);
  DuelOutcome RunDuel();
  void CloseIfShown();
  // Leaves `result` as it is when a unit is missing.
  void GetResult(DuelResult* result) const;
  // One bout's plays chosen, exchanged and stored (Finished), or the peer's
  // failure.
  DuelOutcome PlayBout();
  void EndBout();

  DuelState& state() { return state_; }
  const DuelState& state() const { return state_; }

 private:
  bool Displayed() const { return state_.m_no_display == 0; }
  DuelOutcome PeerFailed(DuelOutcome outcome, int message, int32_t report_code);

  // The window when the caller gives none: every duel then plays itself.
  NullDuelWindow null_window_;
  DuelWindow* window_;
  DuelState state_;
  // The frame pump reported a quit while the player chose: the computer
  // plays the local side from then on.
  bool quit_ = false;
};

}  // namespace battle
