/*
 * Plays the tutorial's advice by queuing camera moves, arrows, sounds and messages with the
 * direction manager, which plays them in the order requested. Show is the gate for single
 * messages: it checks Allowed, marks the advice in the battle state's m_advice_shown bits and
 * queues the text. The sequence methods test one of those bits to run once, then build their steps
 * from the small helpers and usually end with Resume. ShowClosingAdvice bypasses both the bits and
 * the queue.
 */
#include "battle/advice/tutorial_advice.h"

#include "battle/field/field_objects.h"
#include "battle/hooks.h"
#include "battle/presentation/directions/direction_manager.h"
#include "battle/state.h"
#include "battle/setup.h"
#include "battle/tallies.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "data/resources/game_config.h"

namespace battle {

namespace {

// Advice 33..44: {other maps, other maps with touch, maps 45..47, maps
// 45..47 with touch}.
constexpr int32_t kLaterIds[12][4] = {
    {6390, 6392, 6410, 6412},  // 33
    {6391, 6393, 6411, 6413},  // 34
    {6394, 6395, 6414, 6415},  // 35
    {6396, 6397, 6416, 6417},  // 36
    {6398, 6398, 6418, 6418},  // 37
    {6399, 6400, 6419, 6420},  // 38
    {6401, 6402, 6421, 6422},  // 39
    {6403, 6404, 6423, 6424},  // 40
    {6405, 6406, 6425, 6426},  // 41
    {6408, 6408, 6428, 6428},  // 42
    {6409, 6409, 6429, 6429},  // 43
    {6407, 6407, 6427, 6427},  // 44
};

constexpr int32_t kArrowMs = 2000;
constexpr int32_t kCameraMs = 1000;
constexpr int32_t kShortWait = 200;
constexpr int32_t kAdviceSound = 13;
constexpr int32_t kContactSound = 22;
// Field units from a first contact to its second arrow.
constexpr int32_t kContactOffset = 168960;
constexpr int32_t kClosingMessage = 6353;
constexpr int32_t kClosingMessageOtherMap = 6386;

bool Touch() { return GetOperationTypeSetting() == 1; }

DirectionManager& Directions() { return CurrentWorld()->directions(); }
BattleState& State() { return CurrentWorld()->state(); }

void Wait(int32_t ms) { Directions().RequestBattleDirection(kDirWait, ms, 0, 0); }
void Sound(int32_t id) { Directions().RequestBattleDirection(kDirSound, id, 0, 0); }
void Resume() { Directions().RequestBattleDirection(kDirResumption, 0, 0, 0); }
// Field positions have ten fraction bits, which the shift drops to give map units.
void CameraTo(FieldPos at) { Directions().RequestBattleDirection(kDirCameraMove, at.x >> 10, at.y >> 10, kCameraMs); }

// An arrow: each point an anchor code, a field position (map units) or
// none.
struct ArrowEnd {
  enum Kind { kNone, kAnchor, kField } kind = kNone;
  int32_t x = -1;
  int32_t y = -1;
};
// The id travels in x and the packed offset in y: an offset of 40, 20 becomes 20 * 65536 + 40 =
// 1310760.
ArrowEnd Anchor(int32_t id, int32_t dx = 0, int32_t dy = 0) { return {ArrowEnd::kAnchor, id, AnchorOffset(dx, dy)}; }
ArrowEnd Field(FieldPos at) { return {ArrowEnd::kField, at.x >> 10, at.y >> 10}; }

void Arrow(ArrowEnd a, ArrowEnd b = {}) {
  ArrowBlock block;
  block.x0 = a.x;
  block.y0 = a.y;
  block.x1 = b.x;
  block.y1 = b.y;
  // Only anchor ends set a mask bit: anchor to field gives 0x4, two anchors 0xC. A field end and
  // an absent end both leave the bit clear, so only the -1 coordinates mark an end as absent.
  block.screen_mask = static_cast<uint8_t>((a.kind == ArrowEnd::kAnchor ? kArrowPoint0Anchor : 0) |
                                           (b.kind == ArrowEnd::kAnchor ? kArrowPoint1Anchor : 0));
  block.duration_ms = kArrowMs;
  Directions().RequestArrowDirection(block);
}

int PlayerSide() { return GetPlayerSide(State()) & 1; }

FieldPos HeadquartersOf(int side) {
  // A side without headquarters yields a default position, so the introduction still runs.
  const CBtlObjHeadQuarters* hq = GetHeadQuarters(side);
  return hq != nullptr ? hq->m_centerPos : FieldPos{};
}

}  // namespace

// Advice 0..32 is a plain offset: advice 5 is 6329, or 6362 on maps 45..47. Advice 33..44 comes
// from the table, where touch picks the odd column: advice 35 on map 46 with touch reads row 2,
// column 3, giving 6415. Only these table entries depend on touch.
int32_t AdviceMessageId(int n, int32_t map, bool touch) {
  const bool own_map = map >= 45 && map <= 47;
  if (n < 0 || n > 46) return -1;
  if (n <= 32) return (own_map ? 6357 : 6324) + n;
  if (n == 45) return 6432;
  if (n == 46) return 6436;
  return kLaterIds[n - 33][(own_map ? 2 : 0) + (touch ? 1 : 0)];
}

bool TutorialAdvice::Allowed() {
  BattleWorld* world = CurrentWorldOrNull();
  return world != nullptr && IsTutorialAdviceOn(world->state()) && !IsOnlineBattle(world->state());
}

// The range check keeps the shift within the 64-bit mask; an n outside it counts as not shown.
bool TutorialAdvice::Shown(int n) { return n >= 0 && n < 64 && (State().m_advice_shown >> n & 1u) != 0; }

int TutorialAdvice::Show(int n, int value) {
  if (!Allowed() || n < 0 || n >= kAdviceCount || Shown(n)) return -1;
  BattleState& s = State();
  // Marked when requested, not when played, so a second request made while the first still waits
  // in the queue is refused. The 64-bit one is needed because n goes beyond 31.
  s.m_advice_shown |= uint64_t{1} << n;
  const bool own_map = s.m_map_no >= 45 && s.m_map_no <= 47;
  const int32_t id = AdviceMessageId(n, s.m_map_no, Touch());
  if (n != 45 && n != 46) Directions().Request(kDirAdvice, 0, id, value, own_map ? 1 : 0);
  return id;
}

void TutorialAdvice::RunTutorialIntro() {
  if (!Allowed()) return;
  BattleWorld* world = CurrentWorld();
  world->presentation()->SetAdvisorPerson();
  // Must come before the first Show, which would skip any advice still marked.
  world->state().m_advice_shown = 0;
  Wait(kShortWait);
  Sound(kAdviceSound);
  Show(0, -1);
  Show(30, -1);
  Arrow(Anchor(kAdviceAnchorTotalInfo));
  Show(31, -1);
  Arrow(Anchor(kAdviceAnchorTotalInfo, 40, 20), Anchor(kAdviceAnchorTotalInfo, 200, 20));
  Show(32, -1);
  Resume();
  const FieldPos enemy = HeadquartersOf(GetEnemySide(world->state()) & 1);
  CameraTo(enemy);
  Wait(kShortWait);
  Arrow(Anchor(kAdviceAnchorTotalInfo), Field(enemy));
  Show(1, -1);
  CameraTo(HeadquartersOf(PlayerSide()));
  Wait(kShortWait);
  Show(2, -1);
  Wait(kShortWait);
  // The player's first unit.
  const int side = PlayerSide();
  const CUnitFormation* first = nullptr;
  // Each side has 16 unit slots, so side 1 searches 16..31. The loop stops at the first occupied
  // one; if there is none, the arrow below gets an absent second end.
  for (int slot = side * 16; slot < side * 16 + 16 && first == nullptr; ++slot) first = world->units().GetUnit(slot);
  Arrow(Anchor(CommandWindowAnchorId(side, kCommandAnchorPoint)),
        first != nullptr ? Field(first->LeaderPos()) : ArrowEnd{});
  Show(33, -1);
  Show(34, Touch() ? 26 : 25);
  Resume();
}

void TutorialAdvice::ShowAdviceSequence6() {
  // Bit 6 guards the whole sequence. Advice 9, 11 or 27 may already have been shown on its own;
  // Show then skips just that text, while the arrows still play.
  if (!Allowed() || Shown(6)) return;
  Arrow(Anchor(CommandWindowAnchorId(0, kCommandAnchorLeft), 20, 16),
        Anchor(CommandWindowAnchorId(1, kCommandAnchorLeft), 20, 16));
  Show(6, -1);
  Arrow(Anchor(CommandWindowAnchorId(PlayerSide(), kCommandAnchorRow2)));
  Show(9, -1);
  Show(11, 31);
  Show(27, 32);
  Resume();
}

void TutorialAdvice::ShowAdviceFirstContact(FieldPos at) {
  if (!Allowed() || Shown(14)) return;
  CameraTo(at);
  Arrow(Field(at));
  Sound(kContactSound);
  Show(14, -1);
  // The offset is 165 * 1024, so the second arrow lies 165 map units from the contact along each
  // axis, higher in x and lower in y.
  Arrow(Field({at.x + kContactOffset, at.y - kContactOffset}));
  Show(15, -1);
  Resume();
}

void TutorialAdvice::ShowAdviceSelection() {
  if (!Allowed() || Shown(16)) return;
  const int side = PlayerSide();
  Arrow(Anchor(CommandWindowAnchorId(side, kCommandAnchorRow1)));
  Sound(kAdviceSound);
  Show(16, -1);
  Arrow(Anchor(CommandWindowAnchorId(side, kCommandAnchorRow0)));
  Sound(kAdviceSound);
  Show(17, -1);
  Resume();
}

void TutorialAdvice::ShowAdviceOrders() {
  // The guard is advice 20, which is marked late in the sequence, so an earlier showing of 18 or
  // 19 alone does not block the rest.
  if (!Allowed() || Shown(20)) return;
  Show(18, -1);
  Arrow(Anchor(kAdviceAnchorMiniMap, 42, 225));
  Show(19, -1);
  Arrow(Anchor(kAdviceAnchorMiniMap, 44, 29));
  Show(39, -1);
  Show(40, -1);
  Show(20, -1);
  Arrow(Anchor(CommandWindowAnchorId(PlayerSide(), kCommandAnchorRow1)));
  Show(41, -1);
  Resume();
}

void TutorialAdvice::ShowAdviceSequence21() {
  if (!Allowed() || Shown(21)) return;
  Sound(kAdviceSound);
  Show(21, -1);
  Arrow(Anchor(CommandWindowAnchorId(PlayerSide(), kCommandAnchorRight), 20, 20));
  Show(22, 34);
  Resume();
}

void TutorialAdvice::ShowAdviceUnitTarget(CUnitFormation* unit) {
  if (!Allowed() || Shown(25) || unit == nullptr) return;
  Sound(kAdviceSound);
  CameraTo(unit->LeaderPos());
  Arrow(Field(unit->LeaderPos()));
  Show(25, -1);
  // Advice 44 also belongs to ShowAdviceClosing; whichever asks first shows it, and here it is
  // left out once advice 13 has been shown.
  if (!Shown(13)) Show(44, 33);
  Resume();
}

void TutorialAdvice::ShowAdviceClosing() {
  // Advice 13 rules this sequence out just as its own advice 26 does.
  if (!Allowed() || Shown(26) || Shown(13)) return;
  Sound(kAdviceSound);
  Show(26, -1);
  // Advice 42 and 44 are added only while advice 12 and 25, respectively, are still pending.
  if (IsAdvicePending(State(), 12)) Show(42, -1);
  Show(43, -1);
  if (IsAdvicePending(State(), 25)) Show(44, 33);
  Resume();
}

void TutorialAdvice::ShowClosingAdvice(int side) {
  if (!Allowed() || side < 0 || side > 1) return;
  BattleWorld* world = CurrentWorld();
  const int32_t map = State().m_map_no;
  const int32_t message = map >= 45 && map <= 47 ? kClosingMessage : kClosingMessageOtherMap;
  // Side 0 looks up player entry 0 and side 1 entry 10. Without a setup the name is empty, and the
  // local string keeps the text alive during the call below.
  const std::string name = world->setup != nullptr ? GetSetupPlayerName(*world->setup, side * 10) : std::string();
  world->presentation()->ShowAdviceNow(message, name.c_str());
}

void TutorialAdvice::ShowAdviceSequence29() {
  if (!Allowed()) return;
  const BattleTallies* tallies = CurrentWorld()->tallies();
  // Missing tallies count as no general retreat. After a general retreat the two sequences are
  // skipped and only advice 29 is requested.
  if (tallies == nullptr || tallies->general_retreat == 0) {
    ShowAdviceSequence21();
    ShowAdviceClosing();
  }
  Show(29, -1);
}

void TutorialAdvice::RunFortCaptureAdvice(CBtlObjFort* fort) {
  if (!Allowed()) return;
  // Runs even without a fort, and its own guard makes repeated captures harmless. It comes first
  // so that its steps are queued ahead of the fort's.
  ShowAdviceSequence6();
  if (fort == nullptr || !IsAdvicePending(State(), 10)) return;
  CameraTo(fort->m_centerPos);
  Arrow(Field(fort->m_centerPos));
  Sound(kAdviceSound);
  Show(10, -1);
  Resume();
}

}  // namespace battle
