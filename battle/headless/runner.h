// The headless battle runner: plays a battle script (a setup record, facts
// and the commands to issue by turn) with the null presentation, one step a
// frame on a clock of its own, and writes one trace line per turn with the
// state checksum and the full state digest. Pair mode plays the two worlds
// of an online battle on two threads joined by an in-memory connection.
//
// A replay re-runs from its file and the facts the runner writes beside it
// (the script's lines that are not commands): every recorded command is
// appended to its own store and side at the start of the first frame whose
// turn is its tick. A pair's world that did not record the file plays its
// side's commands as its peer received them (see ReplayScript).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "battle/commands.h"
#include "battle/lockstep.h"
#include "battle/setup.h"
#include "platform/clock.h"

namespace battle {
struct ReplayData;
class BattleHooks;
class BattleWorld;
}  // namespace battle

namespace battle::headless {

class InMemoryEndpoint;
enum class PeerWait;

// A world's clock, moved only by its runner. A sleep inside a frame (the
// online duel's waits) moves it by the time asked, after `sleeper` (when
// set) has let that much real time pass.
class StepClock final : public platform::ClockSource {
 public:
  uint32_t NowMs() override { return now_; }
  void SleepMs(uint32_t ms) override {
    if (sleeper) sleeper(ms);
    now_ += ms;
  }
  platform::LocalTime Now() override { return {}; }
  void Advance(uint32_t ms) { now_ += ms; }

  std::function<void(uint32_t ms)> sleeper;

 private:
  uint32_t now_ = 1000;
};

struct ScriptCommand {
  int32_t turn = 0;
  int side = 0;
  int immediate = 0;
  int32_t type = 0;
  int32_t params[3] = {};
  int count = 0;
  // A replay's record, appended as it stands (tick and all) instead of
  // issued.
  bool recorded = false;
  BtlCommand record;
  // Its entry in the recorded ring (-1: not a replay's).
  int32_t ring_entry = -1;
};

// The unit fields a perturbation may change.
enum class PerturbField { kTroops, kWounded, kVitality, kSight, kConfusionMs };

struct ScriptPerturb {
  int32_t turn = 0;
  int world = 0;  // 0 = a, 1 = b
  int32_t slot = 0;
  PerturbField field = PerturbField::kTroops;
  int32_t delta = 0;
};

struct ScriptAnswer {
  int32_t message = 0;
  int yes = 0;
};

struct ScriptTune {
  int32_t number = 0;
  int32_t value = 0;
};

struct ScriptDelegation {
  int32_t code = 0;
  int32_t toggles[4] = {};
};

// A "ui" line: a click, a right click, a drag or a key that the battle demo
// hands to its input router at the start of frame `frame` (counted from
// the first pumped frame, the council's and the directions' included). The
// runner plays no input: the battle sees such a line only as the commands
// it causes, which the replay records.
enum class UiAction { kClick, kRightClick, kDrag, kKey };
// A point in window pixels, or a named anchor the demo resolves through the
// screens' own geometry: "card" (side, column), "tactic" (side, column),
// "button" (view id), "minimap" (x, y in the map picture), "council-ok",
// "yes".
struct UiPoint {
  std::string anchor;  // empty: window pixels (a, b)
  int32_t a = 0;
  int32_t b = 0;
};
struct ScriptUiEvent {
  int32_t frame = 0;
  UiAction action = UiAction::kClick;
  UiPoint at[2];      // the drag's end in at[1]
  int32_t key = 0;    // kKey: the virtual-key code
  bool ctrl = false;  // kKey: held with Ctrl
};

enum class SetupKind { kFile, kTutorial, kPractice };

struct Script {
  SetupKind setup_kind = SetupKind::kFile;
  std::string setup;  // file name, relative to the script's folder
  int32_t practice_rank = 0;
  int32_t practice_seed = 0;
  int32_t practice_plan = -1;
  int32_t mode = -1;  // -1: the record's
  int32_t commander = 0;
  int32_t local_side[2] = {0, 1};
  bool pair_sides = false;  // "local-sides a: 0 b: 1" was given
  int32_t tutorial = 0;
  int32_t advice = 0;
  int32_t ai[2] = {};
  // The game's difficulty setting while the battle opens (the AI level of
  // a side the player does not control).
  int32_t difficulty = 0;
  // A replay's re-run: the battle AI runs as it did in the battle, but its
  // commands are dropped, since the recorded ones are appended.
  bool replay = false;
  std::vector<ScriptDelegation> delegation;
  // The tallies' one-shot flags at battle start (-1: as they stand).
  int32_t gate_broken = -1;
  int32_t general_retreat = -1;
  int32_t max_steps = 6000;
  int32_t skip_at = -1;  // the turn of RequestSkip (offline only)
  std::vector<ScriptCommand> commands;
  std::vector<ScriptAnswer> answers;
  std::vector<ScriptTune> tunes;
  std::vector<ScriptPerturb> perturbs;
  // The demo's input, in line order (never in a facts file).
  std::vector<ScriptUiEvent> ui;
  // Facts files only: the world of a pair that recorded the replay (0 = a,
  // 1 = b) and what the recorded battle ended with.
  int recorded_world = 0;
  int32_t expect_end_step = -1;
  uint64_t expect_digest = 0;
  // "duels on": the duel rules decide challenges and play duels, every duel
  // automatic (HeadlessDuels); off, every challenge is declined.
  int32_t duels = 0;
  // A replay's re-run (`replay`): the duel slot hands out these recorded
  // duel results (ReplayDuelCouncil) instead of declining every challenge.
  std::vector<BtlCommand> duel_results;
  // With "duels on", the recorded duel challenges, which answer the
  // striking units' rolls.
  std::vector<BtlCommand> duel_challenges;
  // Facts files with "duels on": the challenges the script appended itself
  // ("challenge TURN SIDE A B"), which no strike issues again in a re-run;
  // its re-run appends them where the battle did.
  std::vector<ScriptCommand> appended_challenges;
  // A replay's re-run with the duel rules: per side, the entries of the
  // recorded delayed ring that hold a challenge a strike issues again.
  std::vector<int32_t> reissued_challenge_entries[2];
};

// Parses a script; false with "line N: fault" in `error`. A facts file
// (`facts`) has no setup line and no commands.
bool ParseScript(const std::string& text, Script* out, std::string* error, bool facts = false);
// The facts of a script as a facts file: every line but setup, commands and
// perturbations, with the recorded end (of a pair: of `world`, 0 = a, 1 = b).
std::string FactsText(const Script& script, int32_t end_step, uint64_t digest, int world = 0);
// The replay's recorded commands as the script's "at" lines (turn, side,
// store, type name and three parameters), store by store and side by side
// in their order; false with `error` for a command the script cannot name.
bool RecordedCommandLines(const ReplayData& replay, std::string* out, std::string* error);

// A world kept from run to run for a process that plays many battles one
// after the other (a fuzz target): the world with its managers and its AI
// is built once, over an arena whose address space is reserved once
// (KeptArena). A run given it opens its battle in the kept world, as the
// program opens every battle in its one world, instead of building a world
// and reserving an arena; the battle plays as in a world of its own. One
// run at a time.
//
// A run may save its point in the kept world (RunOptions::save_at_step):
// the world's battle (WorldSnapshot) and the run's own progress. The world
// then keeps that battle open, and a later run of the same script and
// setup starts from the point (RunOptions::from_saved_point) instead of
// opening and playing up to it, and plays on as the saving run did from
// there. A run that opens a battle of its own forgets the point.
class KeptWorld {
 public:
  KeptWorld();
  ~KeptWorld();
  KeptWorld(const KeptWorld&) = delete;
  KeptWorld& operator=(const KeptWorld&) = delete;

  bool has_saved_point() const;

  struct Parts;
  Parts& parts() { return *parts_; }

 private:
  std::unique_ptr<Parts> parts_;
};

struct RunOptions {
  bool every_step = false;  // a digest line per step
  int32_t dump_at = -1;     // the step whose state dump is kept
  // The step lines' digests (and the turn lines' of those steps) take the
  // grid's part as its GridRowDigest, which hashes again only the rows a
  // step changed: runs with it on tell states apart as runs with it off
  // do, but their values are not the battle's own digests (a fuzz target
  // compares its runs with each other only).
  bool grid_row_digests = false;
  // The world's AI slot holds the do-nothing AI instead of the battle AI's
  // driver (single worlds), to see what the driver changes by itself.
  bool absent_ai = false;
  // The strategies think and hand out their commands, which go nowhere (a
  // replay's re-run drops them in any case): the battle must be the one
  // whose strategies are off.
  bool drop_ai_commands = false;
  // The world's presentation slot holds this scene in place of the
  // tracing hooks (the trace then has no presentation lines), and
  // `after_frame` runs after every frame: the battle demo plays a script
  // with its scene and takes its shots here.
  BattleHooks* presentation = nullptr;
  std::function<void(BattleWorld&)> after_frame = {};
  // The start of every frame, before its script commands (the demo routes
  // its "ui" lines here).
  std::function<void(BattleWorld&)> before_frame = {};
  // After the open, before the opening is requested, where the program
  // runs its war council: the record's secret plans it leaves are the
  // battle's.
  std::function<void(BattleWorld&, BtlSetup*)> before_opening = {};

  // Asked after a frame that ended the battle loop: true takes the end back
  // and the run goes on (the demo's directions reel plays a draw and a
  // defeat before its victory).
  std::function<bool(BattleWorld&)> end_taken_back = {};
  // Someone watches the battle (the demo's window): it is played not
  // silent, so its directions show and the camera reads the keys. A run
  // nobody watches stays silent.
  bool watched = false;
  // The turn lines carry the full state digest and the AI's local digest
  // lines follow them (the traces' instruments; the game's lockstep
  // exchanges only the checksum). Off, the turn lines show dg 0, there are
  // no local digest lines and only the result's last digest is taken: a
  // benchmark times the game's own steps.
  bool turn_digests = true;
  // The run's end record: the state digest of the end (the result's
  // last_digest), the end line, the replay file's bytes, and the state
  // dump when the lockstep is lost. Off, none of them is made: last_digest
  // stays the last turn line's, end_line, replay and dump stay empty, and
  // `at_end` reads what a caller needs of the world at the end (a fuzz
  // target compares the command stores there).
  bool end_record = true;
  // Called once the battle loop has ended, before the world is closed.
  std::function<void(BattleWorld&)> at_end = {};
  // The world to play in (null: a world of the run's own). RunSingle and
  // RunLinked only; RunSinglesAtOnce and RunPair play several worlds at
  // once and refuse a kept one (nothing opens). Not with `absent_ai`,
  // which replaces the world's AI (nothing opens either).
  KeptWorld* kept_world = nullptr;
  // With a kept world: the run saves its point at the start of the first
  // frame at this step (before the frame's script commands), then plays
  // on; `saved` is called right after. The point holds the world's battle
  // and the run's progress (its result so far, clock, setup record, the
  // script's commands and perturbations done, the AI trace's strategies,
  // the answers asked, the online and duel slots' counts). Not for a
  // replay's re-run, whose received commands are not saved (nothing is).
  int32_t save_at_step = -1;
  std::function<void()> saved = {};
  // With a kept world that holds a saved point: the run starts from it with
  // this run's slots, link and callbacks. The setup must be the saving
  // run's, and so must the script, but for its commands and perturbations
  // when the saving run had done none of its own by the point (another
  // script of the same facts, whose commands are due at the point's turn
  // or later, then goes on from it). Without a point, or
  // for another script past that, nothing opens. The battle's scene is not
  // opened again: a scene of the run's own (`presentation`) sees the
  // battle from the point on only.
  bool from_saved_point = false;
};

struct RunResult {
  bool opened = false;
  std::vector<std::string> trace;
  int32_t end_step = 0;
  int32_t end_reason = -1;
  int32_t end_state = -1;
  int32_t winner[2] = {};
  uint32_t last_checksum = 0;
  uint64_t last_digest = 0;
  std::string end_line;  // the program's log line of the battle's end (BattleEndLine)
  int32_t out_of_step_turn = -1;
  std::string dump;             // the state dump written when the lockstep was lost
  std::string dump_at;          // the state dump of RunOptions::dump_at
  std::vector<uint8_t> replay;  // the replay file's bytes
  // The commands the battle AI handed out, and those the command store
  // refused (online, the 39-command window), outside a replay's re-run.
  int32_t ai_commands = 0;
  int32_t ai_refused = 0;
  // A replay's re-run with the duel rules: the strikes whose rules'
  // acceptance differed from the recorded challenges (0 when it re-ran the
  // battle).
  int32_t duel_roll_mismatches = 0;

  std::string TraceText() const;
  // The lines both worlds of a pair give alike: all but the `dir` lines
  // (each machine plays the win or the loss of its own side), the AI's
  // `ai` and `ai-local` lines (each runs the AI of its local side only) and
  // the `cmd` lines of delegation choices (each machine keeps its own).
  std::string SharedTraceText() const;
};

// One offline world (a pair script plays as mode 5, both sides' commands
// issued). Needs the resource archives open and the game data loaded.
RunResult RunSingle(const Script& script, const BtlSetup& setup, const RunOptions& options = {});
// Offline battles at once, each world on its own thread (opened one after
// the other on the caller's thread, since an open reads the archives). The
// tuning lines of the scripts are not applied. The battles share the
// process-wide progress block, whose seed values the last record opened
// sets: give them records of the same seeds.
struct SingleBattle {
  const Script* script;
  const BtlSetup* setup;
};
std::vector<RunResult> RunSinglesAtOnce(const std::vector<SingleBattle>& battles, const RunOptions& options = {});
// The two worlds of an online battle on two threads, joined by a paced
// in-memory connection: each world waits for the other's packets as long as
// that takes, so the result is the same however the threads are scheduled.
void RunPair(const Script& script, const BtlSetup& setup, RunResult* a, RunResult* b, const RunOptions& options = {});
// The same with a record of each world's own, as online, where each
// machine's record holds what the war council recorded there (the peer's
// secret plan, for one, is 17 there).
void RunPair(const Script& script, const BtlSetup& setup_a, const BtlSetup& setup_b, RunResult* a, RunResult* b,
             const RunOptions& options = {});

// A pair world's wait for the peer's packet before an exchange: blocks, for
// as long as the peer's thread takes, until a message has come, the peer's
// play is over (its end closed), or the peer is blocked waiting for this
// world too (InMemoryEndpoint::WaitForPeer). The world's clock does not
// move: a peer that stops sending times out on the step clock alone, one
// 100 ms frame after the other, so a pair's result never depends on how the
// two threads are scheduled. Gives what ended the wait.
PeerWait WaitForPeerPacket(InMemoryEndpoint& end);

// Whether the replay must be re-run as a pair (an online record).
bool IsPairReplay(const ReplayData& replay);
// A replay with a command issued while an offline battle was paused cannot
// be re-run (the pause is not recorded): false with the reason.
bool CheckReplayReproducible(const ReplayData& replay, std::string* why);
// The script that re-runs a replay: the facts, and every recorded command
// but duel results in ring order (in a pair, each world's local side's
// delayed commands).
//
// A pair's file holds the peer side's commands as they arrived, not the
// peer's delegation choices, which stayed on the peer's machine: the world
// that did not record the file runs its AI without them, so it drops its
// AI's commands and appends its side's recorded ones as they stand, in ring
// order, each at the start of its frame or, when a challenge a strike
// issues again follows it in the ring, before that challenge. The world
// that recorded the file runs its AI with its own choices and takes each
// command the AI issues from the file.
Script ReplayScript(const Script& facts, const ReplayData& replay);
// A replay re-run with its facts (ReplayScript), single or as a pair: the
// result of the world that recorded the file (the facts' `recorded-by`),
// and in `other` the other world of a pair.
RunResult RerunReplay(const Script& facts, const ReplayData& replay, RunResult* other = nullptr);
// The recorded duel results (type 12) of the replay, in ring order.
std::vector<BtlCommand> RecordedDuelResults(const ReplayData& replay);

// Compares two traces or two state dumps. The report names the first
// differing line (and, for dumps, the first differing field, then every
// differing field); empty when they are the same.
std::string DiffTexts(const std::string& a, const std::string& b);
// The names of the differing fields of two dumps, `sim` fields first.
std::vector<std::string> DiffDumpFields(const std::string& a, const std::string& b);

// One world of an online battle whose peer runs elsewhere (another process):
// `link` carries the packets, `frame` runs once per frame before the
// frame's work, and `wait` is called before an exchange that still needs
// the peer's packet (it may block, moving the world's clock by the time it
// waited).
struct PeerDriver {
  LockstepLink* link = nullptr;
  std::function<void()> frame;
  std::function<void(StepClock&)> wait;
  // Called once the world's open is over (whether it opened or not): the
  // archives are read only by opens, which must not run at once.
  std::function<void()> opened;
  // The world's clock's sleeper (StepClock::sleeper): a wait inside a frame,
  // such as the online duel's, lets the connection work meanwhile.
  std::function<void(uint32_t ms)> sleep;
};
// World `world_index` (0 = a, 1 = b) of the script's pair.
RunResult RunLinked(const Script& script, const BtlSetup& setup, int world_index, const PeerDriver& driver,
                    const RunOptions& options = {});

}  // namespace battle::headless
