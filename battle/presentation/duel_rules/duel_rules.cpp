/*
 * Decides whether two units may duel and plays the duel out. BeginDuel deals both hands, then
 * RunDuel repeats a bout until the bouts run out or the hit points are far enough apart: PlayBout
 * collects the two plays, ResolveDuelBout moves the hit points, and EndDuelBout removes the played
 * cards and draws new ones. Everything works on one DuelState, whose draw count feeds the seeds of
 * the cards and of the computer's choices. Online, each machine computes the duel itself and only
 * plays are exchanged, so draws, sorts and seeds must run in the same order on both.
 */
#include "battle/presentation/duel_rules/duel_rules.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "battle/hooks.h"
#include "battle/lockstep.h"
#include "battle/online_slot.h"
#include "battle/state.h"
#include "battle/ui_slot.h"
#include "battle/units/secret_plans.h"
#include "battle/units/setup_officer.h"
#include "battle/units/unit_formation.h"
#include "battle/world.h"
#include "battle/wrap.h"
#include "data/gamedata/adjust_param.h"
#include "data/gamedata/game_data.h"
#include "data/gamedata/seeded_random.h"
#include "foundation/byte_order.h"
#include "foundation/file_wait.h"

namespace battle {

namespace {

int32_t P(int n) { return GetAdjustParamValue(n); }

// Unit state bits that keep a unit out of duels, and the bit both units
// may not share.
constexpr uint32_t kNoDuelBits = kUnitBroken | kUnitKilled | kUnitConfused;
constexpr uint32_t kDuelShyBit = 1u << 20;
constexpr int32_t kMinDuelTroops = 1000;
constexpr int kSkillDuelSpecial = 11;
// Bounds the matchup values in a card record: eight 32-bit numbers starting at byte 16, one for
// each opposing class.
constexpr int kCardClasses = 8;

int32_t Strength(const CUnitFormation* u) { return u != nullptr ? u->GetStrength() : 0; }
int32_t Troops(const CUnitFormation* u) { return u != nullptr ? u->GetTroops() : 0; }
// A unit without an officer gives 0, which CheckDuelChallenge rejects.
int32_t DuelValue(const CUnitFormation* u) {
  return u != nullptr && u->m_officer != nullptr ? u->m_officer->m_duel_inclination : 0;
}

// The class of a card record: the low 5 bits of its first word, signed.
bool CardClass(int32_t kind, int32_t* cls) {
  CSingleCombatCard* card = GetSingleCombatCard(kind);
  if (card == nullptr || card->record() == nullptr) return false;
  // Bit 4 is the sign, so 0x07 stays 7 and 0x1F becomes 31 - 32 = -1.
  const uint32_t low = byte_order::LoadLe32(card->record()) & 0x1Fu;
  *cls = static_cast<int32_t>(low) - ((low & 0x10u) != 0 ? 32 : 0);
  return true;
}

// Card `kind`'s matchup value against a card of class `cls`.
int32_t MatchupAgainst(int32_t kind, int32_t cls) {
  CSingleCombatCard* card = GetSingleCombatCard(kind);
  // CardClass can return -16 to 15, so classes outside the table have to be caught before the
  // offset is computed.
  if (card == nullptr || card->record() == nullptr || cls < 0 || cls >= kCardClasses) return 0;
  return static_cast<int32_t>(byte_order::LoadLe32(card->record() + 16 + 4 * cls));
}

bool Beats(int32_t p, int32_t q) {
  int32_t mp = 0, mq = 0;
  ResolveDuelMatchup(p, q, &mp, &mq);
  return mp > mq;
}
bool Loses(int32_t p, int32_t q) {
  int32_t mp = 0, mq = 0;
  ResolveDuelMatchup(p, q, &mp, &mq);
  return mp < mq;
}
bool Ties(int32_t p, int32_t q) {
  int32_t mp = 0, mq = 0;
  ResolveDuelMatchup(p, q, &mp, &mq);
  return mp == mq;
}

// Whether some card of side o's hand stands in `relation` to kind k.
template <class Relation>
bool AgainstAny(const DuelState& s, int o, int32_t k, Relation relation) {
  // Kind k is passed first, so with Beats this asks whether k wins against some card of that hand,
  // not the reverse.
  for (int i = 0; i < s.m_hand_count[o]; ++i)
    if (relation(k, s.m_hand[o][i].kind)) return true;
  return false;
}

// More than one card of one of the kinds 0..2.
bool HoldsPair(const DuelState& s, int side) {
  int count[3] = {};
  for (int i = 0; i < s.m_hand_count[side]; ++i) {
    const int32_t k = s.m_hand[side][i].kind;
    if (k >= 0 && k < 3) ++count[k];
  }
  return std::max({count[0], count[1], count[2]}) > 1;
}

// Special 0 scales the sum of the values by a tuning parameter; special 1 makes the play count as
// 0 in the comparison of totals.
int32_t PlayMultiplier(const DuelPlay& p) {
  if (p.special == 0) return P(241);
  if (p.special == 1) return 0;
  return 1;
}

// Hand order: right goes first when it has the smaller class, or the same
// class and a higher value.
bool GoesBefore(const DuelCard& right, const DuelCard& left) {
  int32_t cl = 0, cr = 0;
  // Without both records no order is claimed, and the merge then takes the left card first.
  if (!CardClass(left.kind, &cl) || !CardClass(right.kind, &cr)) return false;
  if (cr != cl) return cr < cl;
  return right.value > left.value;
}

// Top-down merge sort; equal cards keep their order. The left run takes
// the middle card ((lo + hi) / 2 over the inclusive range), so it holds
// ceil(n / 2) cards: with a missing card record the comparison is not
// transitive, and another split would give another order than the peer's.
void MergeSortCards(DuelCard* cards, int count, DuelCard* scratch) {
  if (count < 2) return;
  // Five cards split into 3 and 2, four into 2 and 2.
  const int middle = (count - 1) / 2 + 1;
  MergeSortCards(cards, middle, scratch);
  MergeSortCards(cards + middle, count - middle, scratch);
  int i = 0, j = middle, o = 0;
  while (i < middle && j < count) scratch[o++] = GoesBefore(cards[j], cards[i]) ? cards[j++] : cards[i++];
  while (i < middle) scratch[o++] = cards[i++];
  while (j < count) scratch[o++] = cards[j++];
  // Every level merges through the same scratch buffer, which must hold count cards, so the result
  // goes back before the caller merges.
  std::copy(scratch, scratch + count, cards);
}

}  // namespace

// ---------------------------------------------------------------------------
// Eligibility and acceptance.

int CheckDuelChallenge(CUnitFormation* const units[2], int roll) {
  if (IsDuelLocked() != 0) return 0;
  CUnitFormation* u0 = units[0];
  CUnitFormation* u1 = units[1];
  if (u0 == nullptr || u1 == nullptr || u0->GetSide() == u1->GetSide()) return 0;
  BattleWorld* world = CurrentWorld();
  const BattleState& st = world->state();
  // The tutorial accepts here, before the troop, opponent and chance tests.
  if (IsTutorialBattle(st) && st.m_advice_on != 0) return 1;
  for (const CUnitFormation* u : {u0, u1}) {
    // A value above 0 also proves that the unit has an officer, which the code below relies on
    // when it reads m_officer.
    if (DuelValue(u) <= 0 || (u->m_flags & kNoDuelBits) != 0 || u->GetTroops() < kMinDuelTroops) return 0;
  }
  // With a commander code set, at least one of the two units must belong to the player's group.
  if (st.m_commander_code != -1) {
    const bool played = IsPlayersGroup(st, u0->m_commander) || IsPlayersGroup(st, u1->m_commander);
    if (!played) return 0;
  }
  // The interest must be mutual: each unit has to be the other's top opponent.
  if (u0->m_orders.TopOpponent() != u1 || u1->m_orders.TopOpponent() != u0) return 0;
  if ((u0->m_flags & kDuelShyBit) != 0 && (u1->m_flags & kDuelShyBit) != 0) return 0;
  // With roll 0 the caller asks only whether the duel is possible; the rest is the chance of
  // acceptance.
  if (roll == 0) return 1;
  // At equal strength units[1] counts as the strong one. Its troops enter the formula and the
  // seed, so the order of the array matters.
  const bool first_stronger = Strength(u0) > Strength(u1);
  CUnitFormation* strong = first_stronger ? u0 : u1;
  CUnitFormation* weak = first_stronger ? u1 : u0;
  if (GetPerson(strong->m_officer->m_officer_id) == nullptr || GetPerson(weak->m_officer->m_officer_id) == nullptr)
    return 0;
  using namespace wrap;
  const int32_t ss = Strength(strong), sw = Strength(weak);
  const int32_t ts = Troops(strong), tw = Troops(weak);
  // Falls by one for each point of strength between the two.
  const int32_t t1 = std::min(P(235), Add(Sub(P(235), ss), sw));
  // Falls by one for each 100 troops the weaker unit has more than the stronger, so 5000 against
  // 3000 costs 20. Having fewer troops gives no gain, because of the cap.
  const int32_t t2 = std::min(P(229), Sub(P(229), Sub(tw, ts) / 100));
  const int32_t t3 = std::min(P(230), Sub(P(230), ts / 100));
  // The divisions count thresholds: a strength of 92 reaches 80 and 90 but not 100, so it adds 5 x
  // 2 = 10.
  const int32_t base = Add(Add(Add(Mul(5, ss / 100 + ss / 90 + ss / 80), t3), t2), t1);
  const int32_t k = std::max(0, Sub(Mul(Add(DuelValue(strong), DuelValue(weak)), base) / 6, P(233)));
  return SeededRandom(P(234), st.m_turn, ts, 0, 0) < k ? 1 : 0;
}

int CheckDuelChallengeOf(CUnitFormation* a, CUnitFormation* b, int roll) {
  if (a == nullptr || b == nullptr || a->GetSide() == b->GetSide()) return 0;
  // Ordering by side gives the same answer whichever unit the caller names first.
  CUnitFormation* by_side[2] = {a, b};
  if (a->GetSide() != 0) std::swap(by_side[0], by_side[1]);
  return CheckDuelChallenge(by_side, roll);
}

// ---------------------------------------------------------------------------
// Hands.

int DuelHandSize(int32_t self, int32_t opp) {
  // Only the weaker side can lose cards: at equal or higher strength d is 0, and both thresholds
  // are at least 1. With 85 against 90 they are 2 and 12, so a gap of 5 costs one card.
  const int32_t d = std::max(0, wrap::Sub(opp, self));
  int size = kDuelHandMax;
  if (d >= std::max(1, 20 - opp / 5)) --size;
  if (d >= std::max(1, 30 - opp / 5)) --size;
  return size;
}

void DuelValueWeights(int32_t a, int32_t b, int32_t w[7]) {
  // Strength 90 earns the bonus once and 95 twice. It matters only when a is below b, where it
  // shifts the penalty f.
  auto bonus = [](int32_t x) { return x >= 95 ? wrap::Mul(2, P(237)) : x >= 90 ? P(237) : 0; };
  int32_t ba = bonus(a), bb = bonus(b);
  // The difference is taken in 64 bits so that it can't overflow.
  if (std::abs(static_cast<int64_t>(ba) - bb) >= 2) {
    ba = std::max(0, wrap::Sub(ba, 1));
    bb = std::max(0, wrap::Sub(bb, 1));
  }
  int32_t f = 0;
  if (a < b) f = wrap::Add(wrap::Sub(wrap::Sub(b, a) / std::max(1, 290 / std::max(1, a)), ba), bb);
  // The centre g is the likeliest value. With 80 against 88, f is 8 / (290 / 80) = 2 and g is 8 -
  // 2 = 6.
  const int32_t g = std::clamp(wrap::Sub(a / 10, f), 3, 9);
  // Index 0 holds the weight of value 3. Each step away from the centre takes off 26, down to 0.
  for (int v = 3; v <= 9; ++v) w[v - 3] = std::max(0, wrap::Sub(P(236), 26 * std::abs(g - v)));
}

int32_t DrawDuelValue(int32_t draw_count, int32_t a, int32_t b) {
  int32_t w[7];
  DuelValueWeights(a, b, w);
  int32_t total = 0;
  for (int32_t x : w) total = wrap::Add(total, x);
  // With no weight left there is nothing to draw from, and the bound passed below would be -1.
  if (total == 0) return 4;
  const int32_t r = SeededRandom(wrap::Sub(total, 1), draw_count, a, b, 0);
  int32_t run = 0;
  // Walks down from 9, using up the draw. With weights 0, 10 and 36 for 9, 8 and 7, a draw of 12
  // passes 9 and 8 and lands on 7.
  for (int v = 9; v >= 3; --v) {
    if (wrap::Sub(r, run) < w[v - 3]) return v;
    run = wrap::Add(run, w[v - 3]);
  }
  return 4;
}

int32_t DuelDrawSeed(int32_t c, int32_t abilities_self, int32_t abilities_opp, int32_t troops_self,
                     int32_t troops_opp) {
  using namespace wrap;
  // For a count of 2, abilities of 200 and 190 and troops of 3000 and 4000, the seed is 3 x (7390
  // + 2) = 22176.
  return Mul(Add(c, 1), Add(Add(Add(Add(abilities_self, abilities_opp), troops_self), troops_opp), c));
}

int32_t DuelSpecialChance(bool skill11, int32_t str_self, int32_t str_opp) {
  using namespace wrap;
  int32_t chance = Add(skill11 ? P(238) : 0, str_self / 10);
  // The strength gap enters only against a stronger opponent; a stronger self gets nothing beyond
  // its own tenth.
  if (str_opp > str_self) chance = Add(chance, Mul(Sub(str_self, str_opp), P(239)) / 10);
  return std::max(0, chance);
}

void DrawDuelCard(DuelState* s, int side) {
  const CUnitFormation* self = s->m_unit[side];
  const CUnitFormation* opp = s->m_unit[1 - side];
  const int32_t c = s->m_draw_count;
  // The count is shared by both sides, so the order of the draws decides the cards. The seed below
  // uses the old count, while the card's value uses the new one.
  s->m_draw_count = wrap::Add(c, 1);
  auto abilities = [](const CUnitFormation* u) {
    if (u == nullptr) return 0;
    return wrap::Add(wrap::Add(u->GetLeadership(), u->GetIntelligence()), u->GetStrength());
  };
  const int32_t seed = DuelDrawSeed(c, abilities(self), abilities(opp), Troops(self), Troops(opp));
  const bool skill = self != nullptr && self->m_officer != nullptr && self->m_officer->HasSkill(kSkillDuelSpecial);
  const int32_t a = Strength(self), b = Strength(opp);
  const int32_t chance = DuelSpecialChance(skill, a, b);
  // Every draw is also a chance to gain each special not yet held. The slot number is part of the
  // seed's inputs, so the two slots are drawn apart.
  for (int j = 0; j < 2; ++j)
    if (s->m_special[side][j] == 0 && SeededRandom(P(242), seed, j, 0, 0) < chance) s->m_special[side][j] = 1;
  DuelCard card;
  card.kind = SeededRandom(2, seed, 0, 0, 0);
  card.value = DrawDuelValue(s->m_draw_count, a, b);
  int32_t& n = s->m_hand_count[side];
  // A full hand drops the card, but the draw count and any special gained still stand.
  if (n >= 0 && n < kDuelHandMax) s->m_hand[side][n++] = card;
}

void SortDuelHand(DuelCard* hand, int count) {
  if (hand == nullptr || count < 2) return;
  DuelCard scratch[kDuelHandMax];
  // The count is capped to the scratch buffer's size.
  MergeSortCards(hand, std::min(count, kDuelHandMax), scratch);
}

// ---------------------------------------------------------------------------
// Bouts.

void ResolveDuelMatchup(int32_t p, int32_t q, int32_t* mp, int32_t* mq) {
  int32_t cp = 0, cq = 0;
  *mp = 0;
  *mq = 0;
  // A missing record leaves both values at 0, which callers see as a tie.
  if (!CardClass(p, &cp) || !CardClass(q, &cq)) return;
  int32_t a = MatchupAgainst(p, cq), b = MatchupAgainst(q, cp);
  // The lower value is replaced by the negated higher one, so 3 against 1 becomes 3 and -3. Equal
  // values stay as they are.
  if (b < a)
    b = wrap::Sub(0, a);
  else if (b > a)
    a = wrap::Sub(0, b);
  *mp = a;
  *mq = b;
}

DuelPlay ChooseDuelPlay(const DuelState& s, int side) {
  DuelPlay play;
  if (side < 0 || side > 1) return play;
  const int o = 1 - side;
  const int n = std::clamp(s.m_hand_count[side], 0, kDuelHandMax);
  if (n == 0) return play;
  const DuelCard* hand = s.m_hand[side];
  int candidates[kDuelHandMax];
  int count = 0;
  auto collect = [&](auto relation) {
    count = 0;
    for (int i = 0; i < n; ++i)
      if (AgainstAny(s, o, hand[i].kind, relation)) candidates[count++] = i;
  };
  // Starts from the cards that beat at least one card in the other side's actual hand.
  collect(Beats);
  uint8_t special = kDuelNothing;
  // Holding special 0 together with a winning card rules out special 1 for this bout, even when
  // the draw below declines special 0.
  if (s.m_special[side][0] != 0 && count > 0) {
    // Between 1 and 3: more likely with a pair to multiply, and when the opponent has no special 1
    // to turn the loss around.
    const int32_t t = 1 + (HoldsPair(s, side) ? 1 : 0) + (s.m_special[o][1] == 0 ? 1 : 0);
    if (t > SeededRandom(5, 0, s.m_draw_count, count, 0)) special = 0;
  } else if (s.m_special[side][1] != 0) {
    const int32_t t = 1 + (s.m_special[o][0] != 0 ? 1 : 0) + (s.m_bout >= 4 ? 1 : 0) + (HoldsPair(s, o) ? 1 : 0) +
                      (s.m_hp[side] > s.m_hp[o] ? 1 : 0);
    if (t > SeededRandom(5, 1, s.m_draw_count, count, 0)) special = 1;
  }
  // Special 1 pays off for the loser, so the candidates become the cards that lose.
  if (special == 1) collect(Loses);
  // Collecting starts over each time. Without a match, ties are tried next and then the whole
  // hand, so count is at least 1 for the draw below.
  if (count == 0) collect(Ties);
  if (count == 0) {
    for (int i = 0; i < n; ++i) candidates[i] = i;
    count = n;
  }
  const int32_t k = SeededRandom(count - 1, wrap::Add(s.m_draw_count, count), 0, 0, 0);
  const int32_t kind = hand[candidates[std::clamp(k, 0, count - 1)]].kind;
  play.kind = static_cast<uint8_t>(kind);
  play.special = special;
  int v = 0;
  // Plays every card of the chosen kind, not just the one drawn.
  for (int i = 0; i < n && v < kDuelHandMax; ++i)
    if (hand[i].kind == kind) play.values[v++] = static_cast<uint8_t>(hand[i].value);
  return play;
}

void ResolveDuelBout(DuelState* s, const DuelPlay& local, const DuelPlay& other, int32_t* change_local,
                     int32_t* change_other) {
  using namespace wrap;
  int32_t ml = 0, mo = 0;
  ResolveDuelMatchup(local.kind, other.kind, &ml, &mo);
  const int32_t tl = Mul(SumDuelPlayValues(local), PlayMultiplier(local));
  const int32_t to = Mul(SumDuelPlayValues(other), PlayMultiplier(other));
  // When matchup and totals are both equal this choice has no effect, since the change comes out
  // as 0.
  bool local_wins = true;
  if (ml != mo)
    local_wins = ml > mo;
  else if (tl != to)
    local_wins = tl > to;
  const int32_t tw = local_wins ? tl : to, tlo = local_wins ? to : tl;
  // A side can win by matchup with the smaller total, so the difference is floored at 0.
  int32_t d = std::max(0, Sub(tw, tlo));
  // A matchup win adds the winner's total once more: 12 against 7 moves 5 + 12 = 17 points, while
  // on an even matchup it moves 5.
  if (ml != mo) d = Add(d, tw);
  const DuelPlay& loser = local_wins ? other : local;
  // The loser's special 1 reverses the bout. Its own total counts as 0, so a matchup win with 12
  // gives 12 + 12 = 24, and the winner pays half of that, 12, to the loser.
  if (loser.special == 1) d = Sub(0, d / 2);
  const int l = s->m_local_side, o = s->m_other_side;
  const int32_t dl = local_wins ? d : Sub(0, d);
  s->m_hp[l] = Add(s->m_hp[l], dl);
  s->m_hp[o] = Sub(s->m_hp[o], dl);
  if (change_local != nullptr) *change_local = dl;
  if (change_other != nullptr) *change_other = Sub(0, dl);
}

bool IsValidDuelPlay(const DuelState& s, int side, const uint8_t* bytes, std::size_t size) {
  // The size must match exactly before the bytes are copied into a play.
  if (bytes == nullptr || size != kDuelPlayBytes || side < 0 || side > 1) return false;
  DuelPlay p;
  std::memcpy(&p, bytes, sizeof(p));
  // An empty play is accepted only when its special and all its values are empty too.
  if (p.kind == kDuelNothing) {
    return p.special == kDuelNothing &&
           std::all_of(std::begin(p.values), std::end(p.values), [](uint8_t v) { return v == kDuelNothing; });
  }
  if (p.kind > 2) return false;
  // The range test comes first, because the special is used as an index. The side must also hold
  // it in this machine's state.
  if (p.special != kDuelNothing && (p.special > 1 || s.m_special[side][p.special] == 0)) return false;
  const int n = CountDuelPlayValues(p);
  if (n == 0) return false;
  // Values must be packed at the front; anything after the first empty slot rejects the play.
  for (int i = n; i < kDuelHandMax; ++i)
    if (p.values[i] != kDuelNothing) return false;
  // Each value taken from the hand once.
  bool used[kDuelHandMax] = {};
  const int held = std::clamp(s.m_hand_count[side], 0, kDuelHandMax);
  for (int i = 0; i < n; ++i) {
    if (p.values[i] < 3 || p.values[i] > 9) return false;
    bool found = false;
    for (int h = 0; h < held && !found; ++h) {
      const DuelCard& c = s.m_hand[side][h];
      // Marking the card as used means that two values of 7 need two cards of 7 in the hand.
      if (!used[h] && c.kind == p.kind && c.value == p.values[i]) used[h] = found = true;
    }
    if (!found) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Plays.

int32_t SumDuelPlayValues(const DuelPlay& play) {
  int32_t sum = 0;
  for (uint8_t v : play.values)
    if (v != kDuelNothing) sum += v;
  return sum;
}

// Stops at the first empty slot, whereas SumDuelPlayValues skips empty slots and reads on. The two
// agree only while a play stays packed.
int32_t CountDuelPlayValues(const DuelPlay& play) {
  int32_t n = 0;
  while (n < kDuelHandMax && play.values[n] != kDuelNothing) ++n;
  return n;
}

void AddCardToDuelPlay(DuelPlay* play, const DuelCard& card) {
  const int32_t n = CountDuelPlayValues(*play);
  if (n >= kDuelHandMax) return;
  // The kind is overwritten without a check, so the caller must not mix kinds in one play.
  play->kind = static_cast<uint8_t>(card.kind);
  play->values[n] = static_cast<uint8_t>(card.value);
}

int32_t RemoveValueFromDuelPlay(DuelPlay* play, const DuelCard& card) {
  int32_t n = CountDuelPlayValues(*play);
  for (int i = 0; i < n; ++i) {
    if (play->values[i] != card.value) continue;
    // Closes the gap so that the play stays packed.
    for (int j = i; j + 1 < kDuelHandMax; ++j) play->values[j] = play->values[j + 1];
    play->values[kDuelHandMax - 1] = kDuelNothing;
    --n;
    break;
  }
  // Removing the last value also clears the kind, but a chosen special stays.
  if (n == 0) play->kind = kDuelNothing;
  return n;
}

// ---------------------------------------------------------------------------
// The duel.

DuelRules::DuelRules(DuelWindow* window) : window_(window) {
  // With the null window in place, the methods can call window_ without testing it.
  if (window_ == nullptr) window_ = &null_window_;
  for (auto& bout : state_.m_plays) bout[0] = bout[1] = DuelPlay{};
  ResetDuel();
}

void DuelRules::ResetDuel() {
  // Clears the raw bytes, so DuelState must stay plain data without members that own anything.
  std::memset(static_cast<void*>(&state_), 0, sizeof(state_));
  quit_ = false;
}

void DuelRules::BeginDuel(int local_side, const BtlSetupOfficer* local_entry, const BtlSetupOfficer* other_entry,
                          void* surface, int online, int automatic, int no_display, CUnitFormation* local_unit,
                          CUnitFormation* other_unit) {
  ResetDuel();
  DuelState& s = state_;
  const int l = local_side == 1 ? 1 : 0;
  s.m_surface = surface;
  s.m_online = online;
  s.m_no_display = no_display;
  // A window that takes no plays also hands the local side to the computer; otherwise PlayBout
  // would wait for a play that can't come.
  s.m_automatic = automatic != 0 || no_display != 0 || !window_->TakesPlays() ? 1 : 0;
  s.m_local_side = l;
  s.m_other_side = 1 - l;
  s.m_unit[l] = local_unit;
  s.m_unit[1 - l] = other_unit;
  // Deals by side number, not local side first, so two machines with different local sides draw
  // the same cards.
  for (int side = 0; side < 2; ++side) {
    const int size = DuelHandSize(Strength(s.m_unit[side]), Strength(s.m_unit[1 - side]));
    s.m_hand_count[side] = 0;
    for (int i = 0; i < size; ++i) DrawDuelCard(&s, side);
    SortDuelHand(s.m_hand[side], s.m_hand_count[side]);
  }
  s.m_hp[0] = s.m_hp[1] = kDuelStartHitPoints;
  // Opens after the deal, so the window receives the finished hands.
  if (Displayed()) window_->Open(s, local_entry, other_entry, Strength(local_unit), Strength(other_unit));
  s.m_bout = 0;
}

// The common end of a failed exchange. It hands the outcome back for PlayBout to return, and
// RunDuel then stops without resolving the bout.
DuelOutcome DuelRules::PeerFailed(DuelOutcome outcome, int message, int32_t report_code) {
  BattleWorld* world = CurrentWorld();
  window_->SuspendCallbacks();
  world->presentation()->PlaySound(17);
  world->ui()->ShowMessage(message, 1);
  world->online()->RunReportDisconnect(report_code);
  return outcome;
}

DuelOutcome DuelRules::PlayBout() {
  DuelState& s = state_;
  BattleWorld* world = CurrentWorld();
  const int l = s.m_local_side, o = s.m_other_side;
  if (Displayed()) window_->ShowHands(s);
  DuelPlay local, other;
  if (s.m_automatic == 0 && s.m_no_display == 0 && !quit_) {
    const uint32_t began = world->NowMs();
    for (;;) {
      // A quit (the window closed) ends the wait for the player, whose side
      // the computer plays from then on: nobody is left to click.
      if (CallFramePumpHook() != 0) {
        quit_ = true;
        break;
      }
      if (window_->PollPlay(&local)) break;
      // The clock runs only online; offline the window is told 0 each time.
      window_->TickTimer(s.m_online != 0 ? world->NowMs() - began : 0);
    }
  }
  // After a quit this also covers the later bouts, because quit_ stays set until the next reset.
  if (s.m_automatic != 0 || s.m_no_display != 0 || quit_) local = ChooseDuelPlay(s, l);
  if (Displayed()) window_->ClearSelection();
  if (s.m_online != 0) {
    LockstepTransport* transport = world->lockstep_link()->Transport();
    uint8_t out[kDuelPlayBytes];
    // The play is sent as its raw bytes, so both machines must lay out DuelPlay alike.
    std::memcpy(out, &local, sizeof(out));
    if (transport == nullptr || !transport->Send(out, sizeof(out))) return DuelOutcome::PeerInvalid;
    const uint32_t sent = world->NowMs();
    // The parameter is in seconds, and a negative one counts as 0.
    const uint32_t limit = static_cast<uint32_t>(std::max(0, P(385))) * 1000u;
    uint8_t in[kLockstepReceiveBytes];
    for (;;) {
      const std::size_t got = transport->Receive(in, sizeof(in));
      if (got != 0) {
        // Checked against this machine's copy of the other hand before the play is used, since
        // EndDuelBout has to find those cards there.
        if (!IsValidDuelPlay(s, o, in, got)) return PeerFailed(DuelOutcome::PeerInvalid, 6121, 1);
        std::memcpy(&other, in, sizeof(other));
        break;
      }
      // Tested after receiving, so a play that has already arrived counts even at the limit.
      if (world->NowMs() - sent >= limit) return PeerFailed(DuelOutcome::PeerTimeout, 6122, 2);
      // Keeps frames running during the wait. Its result is ignored, so closing the window doesn't
      // end the wait.
      CallFramePumpHook();
      world->SleepMs(1);
    }
  } else {
    // Offline the computer always plays the other side.
    other = ChooseDuelPlay(s, o);
  }
  const int bout = std::clamp(s.m_bout, 0, kDuelBouts - 1);
  // Stored by side number, as EndDuelBout expects.
  s.m_plays[bout][l] = local;
  s.m_plays[bout][o] = other;
  return DuelOutcome::Finished;
}

void DuelRules::EndBout() { EndDuelBout(&state_); }

void EndDuelBout(DuelState* state) {
  DuelState& s = *state;
  const int bout = std::clamp(s.m_bout, 0, kDuelBouts - 1);
  for (int side = 0; side < 2; ++side) {
    const DuelPlay& p = s.m_plays[bout][side];
    // Specials are spent before any card is drawn, because a draw below may grant the same special
    // again.
    if (p.special <= 1) s.m_special[side][p.special] = 0;
  }
  for (int side = 0; side < 2; ++side) {
    const DuelPlay& p = s.m_plays[bout][side];
    DuelCard* hand = s.m_hand[side];
    int32_t& n = s.m_hand_count[side];
    n = std::clamp(n, 0, kDuelHandMax);
    for (int v = 0; v < CountDuelPlayValues(p); ++v) {
      for (int i = 0; i < n; ++i) {
        if (hand[i].kind != p.kind || hand[i].value != p.values[v]) continue;
        // Moves the later cards down over the played one. The break then ends the search, so one
        // value removes one card.
        std::copy(hand + i + 1, hand + n, hand + i);
        --n;
        hand[n] = DuelCard{};
        break;
      }
    }
  }
  // Draws as many cards as were played, and only once both hands have been cleared. Side 0 draws
  // first, to keep the shared draw count in step on both machines.
  for (int side = 0; side < 2; ++side) {
    const int played = CountDuelPlayValues(s.m_plays[bout][side]);
    for (int i = 0; i < played; ++i)
      if (s.m_hand_count[side] < kDuelHandMax) DrawDuelCard(&s, side);
  }
  for (int side = 0; side < 2; ++side) SortDuelHand(s.m_hand[side], s.m_hand_count[side]);
  s.m_bout += 1;
}

DuelOutcome DuelRules::RunDuel() {
  DuelState& s = state_;
  if (Displayed()) window_->Opening(s);
  // Ends early once the gap in hit points is decisive. The difference is taken in 64 bits to avoid
  // overflow.
  while (s.m_bout < kDuelBouts &&
         std::abs(static_cast<int64_t>(s.m_hp[s.m_local_side]) - s.m_hp[s.m_other_side]) < kDuelDecisiveGap) {
    const DuelOutcome outcome = PlayBout();
    // A failed exchange leaves at once, with the hit points as the last full bout left them and
    // without the final display.
    if (outcome != DuelOutcome::Finished) return outcome;
    int32_t change_local = 0, change_other = 0;
    // Must run before EndBout, which advances m_bout and with it the index of these plays.
    ResolveDuelBout(&s, s.m_plays[s.m_bout][s.m_local_side], s.m_plays[s.m_bout][s.m_other_side], &change_local,
                    &change_other);
    if (Displayed()) window_->ShowOutcome(s, change_local, change_other, s.m_hp[s.m_local_side]);
    EndBout();
  }
  if (Displayed()) window_->Final(s);
  return DuelOutcome::Finished;
}

void DuelRules::CloseIfShown() {
  if (Displayed()) window_->Close();
}

void DuelRules::GetResult(DuelResult* result) const {
  const DuelState& s = state_;
  // Leaves the caller's result untouched when there is no duel to report.
  if (result == nullptr || s.m_unit[0] == nullptr || s.m_unit[1] == nullptr) return;
  // Equal hit points are a draw, reported with -1 for both slots.
  if (s.m_hp[0] == s.m_hp[1]) {
    *result = DuelResult{-1, -1, 0};
    return;
  }
  // Winner's slot, loser's slot, then the margin: 60 against 45 reports 15.
  const int w = s.m_hp[0] > s.m_hp[1] ? 0 : 1;
  *result = DuelResult{s.m_unit[w]->m_slot, s.m_unit[1 - w]->m_slot, wrap::Sub(s.m_hp[w], s.m_hp[1 - w])};
}

}  // namespace battle
