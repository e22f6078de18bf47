// The cue engine's limits, stealing, variations, 3-D distances, ducking and
// the validation of bank data, through the effect player's engine.
#include <cmath>
#include <functional>
#include <optional>

#include "sound/hvsl/result.h"
#include "tests/sound/hvsl/effect_support.h"

namespace hvsl {
namespace {

using test::EffectHarness;
using test::OneWaveCue;
using test::ToneWave;
namespace pa = platform::audio;

// Plays cues from small banks built in memory and checks the result codes, the list of active
// instances and the state of their buffers. A test describes its cues in a BankSpec, binds it,
// then alternates Play and Step; the voices hang in a list from the oldest (first) to the newest
// (last), so last is what the latest successful Play started. Limits and stealing are judged from
// that list, where the request index tells apart instances of the same cue. The player made in
// SetUp must be destroyed before one with another description is created.
class CueEngineTest : public EffectHarness {
 protected:
  void SetUp() override { ASSERT_EQ(CreatePlayer(), 0); }
  CHvslCueEngine& engine() { return player_->engine(); }
  // The index serves the tests as a tag that Indexes() reads back. Request fields not set here
  // keep their defaults.
  int32_t Play(uint8_t cue, uint32_t index, uint32_t flags = 0) {
    HvslCueRequest r;
    r.cue = cue;
    r.index = index;
    r.playFlags = flags;
    return engine().Play(r);
  }
  // Instances newest last: their cue numbers and whether each still plays
  // on (not stopping).
  std::vector<std::pair<int, bool>> Instances() {
    std::vector<std::pair<int, bool>> out;
    for (const CHvslVoice* v = engine().active().first; v != nullptr; v = v->next) {
      // A voice stays linked while its stop is pending or its fade runs, so it is reported with
      // false rather than left out.
      out.emplace_back(v->keyCue, v->state != CHvslVoice::kStopRequested && v->state != CHvslVoice::kFadingOut);
    }
    return out;
  }
  std::vector<uint32_t> Indexes() {
    std::vector<uint32_t> out;
    for (const CHvslVoice* v = engine().active().first; v != nullptr; v = v->next) out.push_back(v->requestIndex);
    return out;
  }
  // The wave loops, so an instance cannot run out in the middle of a test: it goes when a limit, a
  // steal or a stop takes it, and then fades for 100 ms.
  static mkdata::BankCue Looping(uint8_t priority = 0) {
    mkdata::BankCue c = OneWaveCue(ToneWave(1000, 9600));
    c.waves[0].flags = 1;
    c.priority = priority;
    c.fadeOut = 100;
    return c;
  }
  // Sets the random state so that the next NextInt(lo, hi) draws `value`.
  void DrawNext(int32_t lo, int32_t hi, int32_t value) {
    // Tries seeds on a local generator and hands the engine the seed from before the matching
    // draw, so the engine repeats that draw. The value must lie within lo..hi, since a match is
    // the only way out of the loop, and the engine's next draw must use the same range.
    for (uint32_t s = 0;; ++s) {
      HvslRandom r{s};
      if (r.NextInt(lo, hi) == value) {
        engine().random().state = s;
        return;
      }
    }
  }
};

TEST_F(CueEngineTest, InstanceLimitStopsTheOldWithItsReleaseFade) {
  mkdata::BankCue c = Looping();
  c.limit = 1;
  mkdata::BankSpec spec;
  spec.cues = {c};
  ASSERT_EQ(Bind(spec), 0);
  EXPECT_EQ(Play(0, 1), 0);
  Step();
  EXPECT_EQ(Play(0, 2), 0);
  // The play over the limit succeeds at once. The old instance is still linked while it stops, so
  // a limit of 1 shows two entries for a time.
  EXPECT_EQ(Instances(), (std::vector<std::pair<int, bool>>{{0, false}, {0, true}}));
  Step(5);
  EXPECT_EQ(Instances().size(), 2u);  // still fading over its 100 ms
  // 5 + 6 steps outlast the 100 ms fade, after which the old voice has left the list.
  Step(6);
  EXPECT_EQ(Indexes(), std::vector<uint32_t>{2});
}

TEST_F(CueEngineTest, LimitsTable) {
  mkdata::BankCue strict = Looping();
  strict.limit = 2;
  // With this flag a play over the limit is turned away instead of pushing out the oldest
  // instance, as happens to the cue without it in the test above.
  strict.flags = 0x10;
  mkdata::BankCue g1 = Looping();
  g1.group = 3;
  g1.groupLimit = 1;
  mkdata::BankCue g2 = g1;
  mkdata::BankSpec spec;
  spec.cues = {strict, g1, g2};
  ASSERT_EQ(Bind(spec), 0);
  // Limit 2 with flag 0x10, three plays before any update: the third is
  // refused without an error.
  EXPECT_EQ(Play(0, 1), 0);
  EXPECT_EQ(Play(0, 2), 0);
  EXPECT_EQ(Play(0, 3), 0);
  EXPECT_EQ(Indexes(), (std::vector<uint32_t>{1, 2}));
  // Group limit 1 over two cues of group 3: the older one fades.
  EXPECT_EQ(Play(1, 4), 0);
  EXPECT_EQ(Play(2, 5), 0);
  // Entries 0 and 1 are the two instances of cue 0, which is not in group 3, so the group's pair
  // sits at 2 and 3.
  const auto inst = Instances();
  ASSERT_EQ(inst.size(), 4u);
  EXPECT_EQ(inst[2], (std::pair<int, bool>{1, false}));
  EXPECT_EQ(inst[3], (std::pair<int, bool>{2, true}));
}

TEST_F(CueEngineTest, StealingByPriority) {
  // The voice count is read when the player is created, so the one from SetUp has to go first.
  DestroyPlayer();
  player_desc_.voiceCount = 3;
  ASSERT_EQ(CreatePlayer(), 0);
  mkdata::BankCue lax = Looping(10);
  mkdata::BankCue strict = Looping(10);
  strict.flags = 0x10;
  mkdata::BankSpec spec;
  spec.cues = {lax, strict};
  ASSERT_EQ(Bind(spec), 0);
  for (uint32_t i = 1; i <= 3; ++i) ASSERT_EQ(Play(0, i), 0);
  Step();
  // All three voices are busy at priority 10. The cue with flag 0x10 also has priority 10, finds
  // nothing lower to take and leaves the list as it was.
  EXPECT_EQ(Play(1, 9), -4);  // strictly lower priorities only
  EXPECT_EQ(Indexes(), (std::vector<uint32_t>{1, 2, 3}));
  // A finished but not yet reaped instance is passed over.
  const_cast<CHvslVoice*>(engine().active().first)->alive = 0;
  // Without the flag an equal priority is enough. Voice 1 is the oldest but no longer alive, so
  // voice 2 is taken, and 1 stays linked because no update has run since.
  EXPECT_EQ(Play(0, 4), 0);
  EXPECT_EQ(Indexes(), (std::vector<uint32_t>{1, 3, 4}));
}

TEST_F(CueEngineTest, Variations) {
  mkdata::BankCue four;
  four.flags = 0x20;
  four.variations = 4;
  // Entries 0 to 3 carry the variations 0, 1, 2 and 1: variation 1 has two waves and variation 3
  // has none.
  for (uint8_t v : {0, 1, 2, 1}) {
    four.waves.push_back(ToneWave(500 + 250 * v, 4800));
    four.waves.back().variation = v;
  }
  mkdata::BankCue none = four;
  none.variations = 0;
  mkdata::BankSpec spec;
  spec.cues = {four, none};
  ASSERT_EQ(Bind(spec), 0);
  // A draw of 3 finds no entry with that variation, so the play is refused.
  DrawNext(0, 3, 3);
  EXPECT_EQ(Play(0, 1), -4);
  DrawNext(0, 3, 1);
  EXPECT_EQ(Play(0, 2), 0);
  const CHvslVoice* head = engine().active().last;
  // chainCount leaves out the head voice: two matching entries give a head and one chained voice.
  EXPECT_EQ(head->chainCount, 1);  // entries 1 and 3
  // Bit 5 with no variations: entry 0 alone, one draw made.
  HvslRandom r = engine().random();
  // r is a copy, so this draw works out the state to expect without moving the engine's own
  // generator.
  r.NextInt(0, 0);
  const uint32_t expected_state = r.state;
  EXPECT_EQ(Play(1, 3), 0);
  EXPECT_EQ(engine().active().last->chainCount, 0);
  EXPECT_EQ(engine().active().last->frequency, 48000u);
  EXPECT_EQ(engine().random().state, expected_state);
}

TEST_F(CueEngineTest, ThreeDDistancesComeFromTheRequestOrTheCue) {
  mkdata::BankCue c = Looping();
  c.minDistance = 4.0f;
  c.maxDistance = 40.0f;
  mkdata::BankSpec spec;
  spec.cues = {c};
  ASSERT_EQ(Bind(spec), 0);
  SoundListener l;
  l.distanceFactor = 2.0f;
  ASSERT_EQ(device_->SetListener(l, kListenerDistanceFactor), 0);
  struct Case {
    uint32_t flags;
    float min, max;
  } cases[] = {{1, 3.0f, 30.0f}, {0, 2.0f, 20.0f}};
  // With flag 1 the request's 3 and 30 reach the buffer unchanged. Without it the cue's 4 and 40
  // are divided by the distance factor 2, giving 2 and 20.
  for (const Case& k : cases) {
    HvslCueRequest r;
    r.playFlags = k.flags;
    r.minDistance = 3.0f;
    r.maxDistance = 30.0f;
    ASSERT_EQ(engine().Play3D(r), 0);
    Step();
    const pa::BufferStateForTesting s = pa::InspectBufferForTesting(engine().active().last->buffer);
    EXPECT_EQ(s.applied3d.flMinDistance, k.min) << k.flags;
    EXPECT_EQ(s.applied3d.flMaxDistance, k.max) << k.flags;
  }
}

TEST_F(CueEngineTest, DuckingCueHoldsTheDeviceDuckLevelUntilReleased) {
  mkdata::BankSpec spec;
  spec.cues = {OneWaveCue(ToneWave(1000, 4800))};
  ASSERT_EQ(Bind(spec), 0);
  // Zero attack and release make the gain jump, so exact values can be compared below.
  ASSERT_EQ(device_->SetDucking(0.25f, 0, 0), 0);
  // The duck mode starts at bit 10 of the play flags: 2 << 10 asks for ducking, and 1 << 10
  // further down is stored as mode 1.
  EXPECT_EQ(Play(0, 1, 2u << 10), 0);
  Step(2);
  EXPECT_EQ(device_->GetDuckGain(), 0.25f);
  Step(12);  // 100 ms: ended and released
  EXPECT_TRUE(engine().active().first == nullptr);
  Step(2);
  EXPECT_EQ(device_->GetDuckGain(), 1.0f);
  // Mode 1 is recorded only.
  EXPECT_EQ(Play(0, 2, 1u << 10), 0);
  EXPECT_EQ(engine().active().last->duckMode, 1u);
  Step(2);
  EXPECT_EQ(device_->GetDuckGain(), 1.0f);
}

TEST_F(CueEngineTest, BankHeaderChecks) {
  mkdata::BankSpec spec;
  spec.cues = {OneWaveCue(ToneWave(1000, 4800))};
  struct Case {
    const char* name;
    uint8_t flags;
    uint8_t priority;
    std::optional<uint16_t> count;
    size_t cut;  // header bytes cut off the end
    int32_t result;
  } cases[] = {
      {"well formed", 0x80, 100, std::nullopt, 0, 0},
      {"bit 7 clear", 0x7F, 0, std::nullopt, 0, -5},
      {"priority 101", 0x80, 101, std::nullopt, 0, -5},
      {"129 cues", 0x80, 0, 129, 0, -5},
      {"cue table past the end", 0x80, 0, 100, 0, -5},
      {"shorter than the fixed part", 0x80, 0, std::nullopt, 100000, -5},
  };
  for (const Case& c : cases) {
    spec.flags = c.flags;
    spec.priority = c.priority;
    spec.cueCount = c.count;
    mkdata::BuiltBank bank = mkdata::BuildBank(spec);
    // A cut larger than the header leaves 8 bytes. The other cases cut nothing and fail, if at
    // all, through their field values.
    bank.header.resize(c.cut > bank.header.size() ? 8 : bank.header.size() - c.cut);
    // The copy goes into the fixture's list so that the bytes outlive this turn of the loop.
    banks_.push_back(std::make_unique<mkdata::BuiltBank>(bank));
    EXPECT_EQ(BindBuilt(*banks_.back()), c.result) << c.name;
    HvslBankData data;
    ASSERT_EQ(player_->GetBank(0, 0, &data), 0);
    // The first case fills the slot, so the refused ones after it also show that no earlier header
    // remains there.
    EXPECT_EQ(data.header != nullptr, c.result == 0) << c.name;
  }
  EXPECT_EQ(player_->BindBank(2, 0, HvslBankData{}), -5);
  EXPECT_EQ(player_->BindBank(0, 4, HvslBankData{}), -5);
}

TEST_F(CueEngineTest, EveryBadCueFieldLeavesOnlyThatCueUnplayable) {
  // Cue 1 carries the fault; cue 0 beside it must still play.
  struct Case {
    const char* name;
    // spoil changes the description before the bank is built; patch changes bytes of the finished
    // header. Either may be null.
    std::function<void(mkdata::BankCue*)> spoil;
    std::function<void(mkdata::BuiltBank*)> patch;
  } cases[] = {
      {"data past the wave block", [](mkdata::BankCue* c) { c->waves[0].dataOffset = 0xFFFFFF00u; }, nullptr},
      {"frames past the wave block", [](mkdata::BankCue* c) { c->waves[0].frames = 0x7FFFFFFFu; }, nullptr},
      {"loop start at the end",
       [](mkdata::BankCue* c) {
         c->waves[0].flags = 1;
         // The wave has frames 0 to 4799, so a loop starting at 4800 would hold no frame.
         c->waves[0].loopStart = 4800;
       },
       nullptr},
      {"adpcm samples per block 0",
       [](mkdata::BankCue* c) {
         c->waves[0].kind = mkdata::BankWave::Kind::kAdpcm;
         c->waves[0].samplesPerBlock = 505;
       },
       [](mkdata::BuiltBank* b) { b->header[mkdata::BankEntryOffset(*b, 1, 0) + 6] = 0; }},
      {"adpcm samples per block even",
       [](mkdata::BankCue* c) {
         c->waves[0].kind = mkdata::BankWave::Kind::kAdpcm;
         c->waves[0].samplesPerBlock = 505;
       },
       [](mkdata::BuiltBank* b) { b->header[mkdata::BankEntryOffset(*b, 1, 0) + 6] = 0x2A; }},
      {"0 channels", [](mkdata::BankCue* c) { c->waves[0].formatWord = 48000u | 0x40000000u; }, nullptr},
      {"rate 99", [](mkdata::BankCue* c) { c->waves[0].formatWord = 99u | 1u << 27 | 0x40000000u; }, nullptr},
      {"rate 200001", [](mkdata::BankCue* c) { c->waves[0].formatWord = 200001u | 1u << 27 | 0x40000000u; }, nullptr},
      {"entries past the header", [](mkdata::BankCue* c) { c->entryCount = 200; }, nullptr},
      {"cue offset past the header", nullptr,
       [](mkdata::BuiltBank* b) {
         // The offset itself is still inside the header, 10 bytes before its end; it is the cue
         // stored there that would run past it.
         const uint32_t far = static_cast<uint32_t>(b->header.size()) - 10;
         // The table of 4-byte cue offsets starts at byte 16, so cue 1 has its offset at byte 20.
         std::memcpy(b->header.data() + 16 + 4, &far, 4);
       }},
  };
  for (const Case& c : cases) {
    mkdata::BankCue bad = OneWaveCue(ToneWave(1000, 4800));
    if (c.spoil) c.spoil(&bad);
    mkdata::BankSpec spec;
    spec.cues = {OneWaveCue(ToneWave(1000, 4800)), bad};
    mkdata::BuiltBank bank = mkdata::BuildBank(spec);
    if (c.patch) c.patch(&bank);
    banks_.push_back(std::make_unique<mkdata::BuiltBank>(bank));
    // Binding succeeds in spite of the fault, which shows only when that cue is played.
    ASSERT_EQ(BindBuilt(*banks_.back()), 0) << c.name;
    EXPECT_EQ(Play(1, 1), -5) << c.name;
    EXPECT_EQ(Play(0, 2), 0) << c.name;
    // Lets the 100 ms tone of cue 0 end before the next case binds its bank.
    Step(12);
  }
}

TEST_F(CueEngineTest, OutOfRangeRequests) {
  mkdata::BankSpec spec;
  spec.cues = {OneWaveCue(ToneWave(1000, 4800)), std::nullopt};
  mkdata::BankCue empty;
  spec.cues.push_back(empty);
  ASSERT_EQ(Bind(spec), 0);
  HvslCueRequest r;
  // Each wrong field is put back before the next is tried, so a refusal has a single cause.
  r.set = 2;
  EXPECT_EQ(engine().Play(r), kHvslInvalidArgument);
  r.set = 0;
  r.bankSlot = 1;  // unbound
  EXPECT_EQ(engine().Play(r), kHvslInvalidArgument);
  r.bankSlot = 0;
  for (uint8_t cue : {1, 2, 3}) {  // no offset; no entries; past the count
    r.cue = cue;
    EXPECT_EQ(engine().Play(r), kHvslInvalidArgument) << int{cue};
  }
}

}  // namespace
}  // namespace hvsl
