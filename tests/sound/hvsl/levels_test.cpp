// Level conversions, the linear and curved fades and the library's random
// generator.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "foundation/hvgl/system.h"
#include "sound/hvsl/fade_curves.h"
#include "sound/hvsl/levels.h"

namespace hvsl {
namespace {

TEST(SoundLevels, GainToVolumeTable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float gain;
    int32_t volume;
  } cases[] = {{1.0f, 0},
               {0.5f, -602},
               {0.00001f, -10000},
               {0.0f, -10000},
               {2.0f, 0},
               {nan, -10000},
               {-1.0f, -10000},
               {0.1f, -1999},
               {1e-5f * 1.01f, -9991},
               {std::numeric_limits<float>::infinity(), 0}};
  for (const Case& c : cases) EXPECT_EQ(GainToVolume(c.gain), c.volume) << c.gain;
}

TEST(SoundLevels, PanTable) {
  struct Case {
    float pan;
    int32_t result;
    int32_t out;
  } cases[] = {
      {0, 0, -301},       {1, 10000, 0},      {-1, -10000, 0}, {0.5f, 765, -68},
      {-0.5f, -765, -68}, {0.25f, 350, -160}, {2, 10000, 0},   {std::numeric_limits<float>::quiet_NaN(), 10000, 0}};
  for (const Case& c : cases) {
    int32_t out = 12345;
    EXPECT_EQ(PanToDirectSoundPan(c.pan, &out), c.result) << c.pan;
    EXPECT_EQ(out, c.out) << c.pan;
  }
}

TEST(SoundLevels, PitchTable) {
  struct Case {
    float octaves;
    int32_t ratio;
  } cases[] = {{0, 4096}, {1, 8192}, {-1, 2048}, {-3, 1024}, {5, 8192}, {0.5f, 5792}, {-2, 1024}};
  for (const Case& c : cases) EXPECT_EQ(PitchToFrequencyRatio(c.octaves), c.ratio) << c.octaves;
}

TEST(SoundFade, LinearFadeEdgeCases) {
  HvslFade f;
  EXPECT_EQ(f.Start(500, 0.3f, 0.3f), 0u);
  EXPECT_EQ(f.current, 0.3f);
  EXPECT_FALSE(f.Tick(100));

  struct Tick {
    uint32_t at;  // after the start
    bool changed;
    float current;
    uint32_t duration;
  };
  // Also across a wrap of the tick counter.
  for (uint32_t start : {1000u, 0xFFFFFE00u}) {
    SCOPED_TRACE(start);
    HvslFade g;
    EXPECT_EQ(g.Start(1000, 1.0f, 0.0f), 1000u);
    EXPECT_EQ(g.current, 1.0f);
    EXPECT_FALSE(g.Tick(start + 500));  // start still pending
    g.start = start;
    g.start_pending = false;
    const Tick ticks[] = {{0x300, true, 1.0f - 0x300 / 1000.0f, 1000},
                          {500, true, 0.5f, 1000},
                          {1000, true, 0.0f, 0},
                          {1500, false, 0.0f, 0}};
    for (const Tick& t : ticks) {
      EXPECT_EQ(g.Tick(start + t.at), t.changed) << t.at;
      EXPECT_FLOAT_EQ(g.current, t.current) << t.at;
      EXPECT_EQ(g.duration, t.duration) << t.at;
    }
  }
}

TEST(SoundFade, HoldResumesFromTheHeldValue) {
  HvslFade f;
  f.Start(1000, 0.0f, 1.0f);
  f.start = 100;
  f.start_pending = false;
  f.Hold(350);  // 250 ms in
  EXPECT_TRUE(f.start_pending);
  EXPECT_FLOAT_EQ(f.current, 0.25f);
  EXPECT_EQ(f.duration, 750u);
  EXPECT_FALSE(f.Tick(5000));  // held
  f.Hold(6000);                // a second hold changes nothing
  EXPECT_EQ(f.duration, 750u);
  // Resumed much later: 750 ms from the held value.
  f.start = 9000;
  f.start_pending = false;
  EXPECT_TRUE(f.Tick(9375));
  EXPECT_FLOAT_EQ(f.current, 0.625f);
  EXPECT_TRUE(f.Tick(9750));
  EXPECT_EQ(f.current, 1.0f);
  EXPECT_EQ(f.duration, 0u);
  // Held past its end: jumps to the target.
  HvslFade g;
  g.Start(100, 1.0f, 0.0f);
  g.start = 0;
  g.start_pending = false;
  g.Hold(150);
  EXPECT_EQ(g.current, 0.0f);
  EXPECT_EQ(g.duration, 0u);
}

TEST(SoundCurveFade, CurveValues) {
  HvslCurveFade f;
  struct Case {
    int32_t curve;
    float x;
    float value;
  } cases[] = {{1, 0.25f, 0.25f}, {2, 0.5f, 0.70710677f}, {3, 0.5f, 0.25f}, {4, 0.25f, 0.14644661f}, {4, 0.5f, 0.5f},
               {0, 0.3f, 0.3f},   {5, 0.3f, 0.3f},        {-1, 0.3f, 0.3f}, {2, 1.0f, 1.0f},         {4, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    f.SetCurve(c.curve);
    EXPECT_EQ(f.curve, c.curve >= 1 && c.curve <= 4 ? c.curve : 1);
    EXPECT_NEAR(f.Evaluate(c.x), c.value, 1e-6) << c.curve << " " << c.x;
  }
}

TEST(SoundCurveFade, TickEdgeCases) {
  // Duration 0 sets the target at once.
  HvslCurveFade a;
  a.Start(0, 1.0f, 0.2f, 3);
  EXPECT_EQ(a.current, 0.2f);
  a.start_pending = false;
  EXPECT_FALSE(a.Tick(10));
  EXPECT_EQ(a.current, 0.2f);

  // Level fades run their course without changing the value.
  HvslCurveFade b;
  b.Start(100, 0.5f, 0.5f, 2);
  b.start = 0;
  b.start_pending = false;
  EXPECT_FALSE(b.Tick(50));
  EXPECT_GT(b.duration, 0.0f);
  EXPECT_FALSE(b.Tick(100));
  EXPECT_EQ(b.duration, 0.0f);

  // A square fade-out at half time: 0.25 of the start; exactly at the end
  // it is on the target.
  HvslCurveFade c;
  c.Start(1000, 0.8f, 0.0f, 3);
  c.start = 0xFFFFFF00u;
  c.start_pending = false;
  EXPECT_TRUE(c.Tick(0xFFFFFF00u + 500));
  EXPECT_FLOAT_EQ(c.current, 0.25f * 0.8f);
  EXPECT_EQ(c.elapsed, 500u);
  EXPECT_TRUE(c.Tick(0xFFFFFF00u + 1000));
  EXPECT_EQ(c.current, 0.0f);
  EXPECT_EQ(c.duration, 0.0f);

  // A square fade-in mirrors it; an unknown curve is linear.
  HvslCurveFade d;
  d.Start(1000, 0.0f, 0.8f, 9);
  EXPECT_EQ(d.curve, 1);
  d.SetCurve(3);
  d.start = 0;
  d.start_pending = false;
  d.Tick(500);
  EXPECT_FLOAT_EQ(d.current, 0.2f);
}

TEST(SoundRandom, SequenceAndRanges) {
  HvslRandom r;
  r.state = 1;
  // r = 41, 18467, 6334 from state 1.
  EXPECT_EQ(r.NextInt(0, 32767), 41);
  EXPECT_EQ(r.NextInt(0, 32767), 18467);
  EXPECT_EQ(r.NextInt(0, 32767), 6334);

  HvslRandom z;
  z.state = 0;
  EXPECT_FLOAT_EQ(z.NextUnit(), 38.0f / 32767.0f);
  const uint32_t before = z.state;
  EXPECT_EQ(z.NextInt(0, 0), 0);
  EXPECT_NE(z.state, before);

  HvslRandom q;
  q.state = 7;
  for (int i = 0; i < 1000; ++i) {
    const int32_t v = q.NextInt(0, 3);
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 3);
    const float u = q.NextRange(-2.0f, 2.0f);
    EXPECT_GE(u, -2.0f);
    EXPECT_LE(u, 2.0f);
  }
  // Truncation: r = 41 of 32768 over 0..3 is 0.
  HvslRandom t;
  t.state = 1;
  EXPECT_EQ(t.NextInt(0, 3), 0);
  HvslRandom n;
  n.state = 1;
  EXPECT_EQ(n.NextInt(-10, -10), -10);
}

TEST(SoundRandom, MatchesAndLeavesTheLibraryGenerator) {
  // hvgl::Random from a fresh state 1 gives the same values ...
  hvgl::SeedRandom(1);
  HvslRandom r;
  r.state = 1;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(r.NextInt(0, 32767), hvgl::Random());
  // ... and drawing from ours leaves its state alone.
  hvgl::SeedRandom(1);
  const int expected_first = 41;
  for (int i = 0; i < 10; ++i) r.NextUnit();
  EXPECT_EQ(hvgl::Random(), expected_first);
}

}  // namespace
}  // namespace hvsl
