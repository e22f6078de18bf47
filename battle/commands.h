// Battle commands: the 20-byte record every change a player or the battle
// AI makes goes through, the two command stores (delayed and immediate,
// one ring of 8192 commands per side each) and the sixteen handlers that
// the unit update's command phases run at turn boundaries.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hvgl {
class IMemoryAllocator;
}

namespace battle {

class IBtlFocusableObj;
class CUnitFormation;
struct BtlTerrainCell;

enum BtlCommandType : int32_t {
  kBtlCmdNone = 0,
  kBtlCmdMove = 1,
  kBtlCmdMoveAi = 2,
  kBtlCmdAddWaypoint = 3,
  kBtlCmdStop = 4,
  kBtlCmdAttack = 5,
  kBtlCmdAttackAi = 6,
  kBtlCmdLink = 7,
  kBtlCmdGroup = 8,
  kBtlCmdTactic = 9,
  kBtlCmdSecretPlan = 10,
  kBtlCmdDuelChallenge = 11,
  kBtlCmdDuelResult = 12,
  kBtlCmdGeneralRetreat = 14,
  kBtlCmdForfeit = 15,
  // The player's choice in the delegation menu: {group, duty, mode}. It
  // concerns only this machine's AI (no machine runs a remote side's AI),
  // so it always goes to the immediate store, online too, and is never
  // sent to the peer, whose lockstep refuses any type above 15; the replay
  // records it like any other command.
  kBtlCmdDelegation = 16,
  kBtlCmdChecksum = 17,
};

// Tick bit of a command issued while an offline battle was paused.
inline constexpr int32_t kCommandPausedBit = 0x10000000;
inline constexpr int kCommandRingSize = 8192;
inline constexpr std::size_t kBtlCommandBytes = 20;

struct BtlCommand {
  int32_t m_type = 0;
  int32_t m_tick = 0;
  int32_t m_param[3] = {};

  void Clear() { *this = BtlCommand(); }
  // Type and tick, and `count` (0..3) parameters; the others keep theirs.
  void Set(int32_t type, int32_t tick, const int32_t* params, int count);
};
static_assert(sizeof(BtlCommand) == kBtlCommandBytes);

// The command's 20 bytes, little-endian, and back.
void WriteBtlCommand(const BtlCommand& c, uint8_t* out);
BtlCommand ReadBtlCommand(const uint8_t* in);

class BtlCommandStore {
 public:
  BtlCommandStore() { Clear(); }
  ~BtlCommandStore() { Release(); }
  BtlCommandStore(const BtlCommandStore&) = delete;
  BtlCommandStore& operator=(const BtlCommandStore&) = delete;

  // Every field 0 (rings not freed).
  void Clear();
  // Both rings from `allocator`, cleared. 1, or 0 (nothing kept).
  int Init(hvgl::IMemoryAllocator* allocator);
  void Release();
  bool ready() const { return m_ring[0] != nullptr; }

  // Writes a command at the side's write index, bit 28 added to the tick
  // when an offline battle is paused. Null when the side's ring has taken
  // its last entry (index 8190): nothing is ever overwritten, so the
  // replay holds every command, and the refusal is logged once.
  BtlCommand* Append(int side, int32_t tick, int32_t type, const int32_t* params, int count);
  // Appends a record as it stands (the peer's commands, the replay).
  BtlCommand* AppendRecord(int side, const BtlCommand& c);

  // Runs the side's commands in ring order up to the first whose tick is
  // above `tick` (bit 28 ignored with `ignore_pause`).
  void ExecuteUntil(int side, int32_t tick, int ignore_pause);

  int32_t m_read[2];
  int32_t m_write[2];
  BtlCommand* m_ring[2];
  hvgl::IMemoryAllocator* m_allocator;
  bool m_full_logged[2];
};

// Appends a command of the current world: to the immediate store when
// `immediate` is set and the battle is offline or the type is 12, and a
// delegation choice (type 16) always, else to the delayed store; the tick
// is the current turn. Online, a delayed command is refused when the local
// side's ring already holds 39 commands of the last three turns (more
// could not be sent). The written entry, or null when refused.
BtlCommand* IssueBattleCommand(int32_t type, const int32_t* params, int count, int side, int immediate);

// The player's choice for a duty (0 movement and attack, 1 tactics, 2 the
// secret plan, 3 duels) of commander group `group` (side * 10 + page):
// mode 0 automatic, 1 manual. The battle's delegation table changes when
// the command runs, at the next command phase, so that the AI reads it at
// the same point of the battle in the replay. The written entry, or null
// for a group, duty or mode out of range or a full ring.
BtlCommand* IssueDelegationCommand(int32_t group, int32_t duty, int32_t mode);
// A duty's mode of a group as the player last chose it: that of the
// group's latest delegation command not yet run, else the table's (0 for a
// group or duty out of range).
int32_t ChosenDelegationMode(int32_t group, int32_t duty);

// A command phase of the unit update (0 after the AI tick, 1 at the end):
// for side 0 then 1, the immediate store up to the turn, then the delayed
// store up to the turn minus the delay.
void RunCommandPhase(int ignore_pause);

// Command delay in turns (0 in mode 0) and turn length in steps.
int32_t CommandDelay(int32_t mode);
int32_t TurnLength(int32_t mode);

void ExecuteBattleCommand(const BtlCommand& c);

// The messages of the general retreat (command 14) of commander code
// side * 10 + k. k = 0: the side's main commander gives the battle up (a
// local side's player is asked first) and the other side wins. k != 0: a
// reinforcement commander's units leave for their headquarters (asked
// first when local), each named in a message, and the battle skips to its
// end.
inline constexpr int32_t kRetreatQuestion = 5272;
inline constexpr int32_t kRetreatQuestionNoStake = 5274;
inline constexpr int32_t kRetreatQuestionReinforcement = 5275;
inline constexpr int32_t kRetreatLeftKilled = 5281;
inline constexpr int32_t kRetreatLeftCaptured = 5282;
inline constexpr int32_t kRetreatLeftWithdrawn = 5283;
inline constexpr int32_t kRetreatQuestionPractice = 6197;
inline constexpr int32_t kRetreatQuestionTutorial = 6430;
// Route flags of the AI's orders. Offline a unit heading for an AI key point
// whose flag word has bit 0x1000 plans without 0x4000; online, or with no key
// point (an index outside 0..9), the bit counts as clear. A move into a
// headquarters cell (`camp`) while not skipping, or one of a unit with
// enemies in sight, adds 2; an attack adds 2 for a target in the unit's own
// region while not skipping.
uint32_t AiMoveRouteFlags(const CUnitFormation* u, bool camp);
uint32_t AiAttackRouteFlags(const CUnitFormation* u, const BtlTerrainCell* target_cell);

inline bool IsNotDuelResult(const BtlCommand& c) { return c.m_type != kBtlCmdDuelResult; }
// 1 unless a forfeit and (not `check` or its side is not `side`).
int IsForfeitAllowedFor(const BtlCommand& c, int side, int check);

// Target codes: 0..31 a unit slot, 32 + the headquarters' creation index,
// 34 + a gate index; -1 for anything else.
int32_t TargetCodeOf(const IBtlFocusableObj* object);
IBtlFocusableObj* ObjectOfTargetCode(int32_t code);

}  // namespace battle
