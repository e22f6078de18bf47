// The loading indicator: its animation table, a picture that depends only
// on the clock, unpaired Ends, the pump without a view and pool 7 given
// back over many Begin/End cycles.
#include "ui/sprites/loading_view.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "data/resources/resource_archives.h"
#include "foundation/file_wait.h"
#include "foundation/hvgl/file_system.h"
#include "foundation/hvgl/memory_pools.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/surface/sse2.h"
#include "tests/foundation/fs_test_support.h"
#include "tests/support/ui_harness.h"
#include "tests/ui/sprites/sprite_fixtures.h"

namespace orvex::test {
namespace {

// A read held at the file system's worker gate: the wait hook pumps a frame
// on every pass and opens the gate on the fifth.
struct HeldRead {
  UiHarness* harness = nullptr;
  WorkerGate* gate = nullptr;
  const CAFile* file = nullptr;
  int passes = 0;
};
HeldRead* g_held = nullptr;

void PumpAndReleaseOnFifth() {
  HeldRead& r = *g_held;
  r.harness->PumpFrame();
  if (++r.passes != 5) return;
  r.gate->Open();
  // The worker finishes the read on its own thread: wait for it in real
  // time (the harness's clock only counts a sleep, it does not wait), so
  // that the read's wait ends with this pass. The deadline only ends a
  // worker that never comes.
  int error = 0;
  hvgl::FileSystemRoot* root = hvgl::GetFileSystemRoot();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (root->GetState(r.file->GetHandle(), &error) == hvgl::kFileStateReading &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

class LoadingIndicator : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    harness_ = UiHarness::Shared(&error);
    ASSERT_NE(harness_, nullptr) << error;
    harness_->Reset();
    pool_baseline_ = g_memory_pool7.GetUsedSize();
    ASSERT_EQ(CreateLoadingView(), 1);
    ASSERT_EQ(LoadLoadingViewImages(), 1);
  }
  void TearDown() override {
    // Nothing stays darkened for the tests after these.
    Darkening().Stop(0, true);
    DestroyLoadingView();
    ReleaseImageGroup(kLoadingImageGroup);
    EXPECT_EQ(g_memory_pool7.GetUsedSize(), pool_baseline_);
  }
  std::vector<uint32_t> Picture() {
    const COrvexSurface* s = g_p_loading_view->m_p_sprite->m_blit.m_p_source;
    std::vector<uint32_t> px;
    for (int y = 0; y < s->m_height; ++y) {
      for (int x = 0; x < s->m_width; ++x) px.push_back(PixelAt(s, x, y));
    }
    return px;
  }
  COrvexScreenEffect& Darkening() { return harness_->display()->TopmostScreen()->m_effects[0]; }

  ScopedSse2Flag portable_{0};
  UiHarness* harness_ = nullptr;
  int pool_baseline_ = 0;
};

TEST_F(LoadingIndicator, ElementsFollowTheFrameTable) {
  struct Row {
    uint32_t frame;
    int flash, glow, sweep_a, sweep_b;
  } rows[] = {
      {43, 102, 64, 772 * 42 / 90, 772 - 772 * 42 / 90},
      {38, 51, 45, 772 * 37 / 90, 772 - 772 * 37 / 90},
      {0, 0, 0, 0, 772},
      {1, 0, 0, 0, 772},
      {90, 0, 0, 763, 9},
  };
  for (const Row& r : rows) {
    const LoadingElements e = LoadingElementsAt(r.frame);
    EXPECT_EQ(e.flash, r.flash) << r.frame;
    EXPECT_EQ(e.glow, r.glow) << r.frame;
    EXPECT_EQ(e.sweep_a, r.sweep_a) << r.frame;
    EXPECT_EQ(e.sweep_b, r.sweep_b) << r.frame;
  }
  EXPECT_EQ(LoadingFrameAt(1434), 43u);
  EXPECT_EQ(LoadingFrameAt(3034), 0u) << "91 frames a cycle";
  EXPECT_EQ(LoadingFrameAt(0xFFFFFFFFu), 0xFFFFFFFFu * 30u / 1000u % 91u) << "unsigned 32-bit";
  EXPECT_EQ(LoadingFrameAt(NextTimeAtLoadingFrame(5000, 43)), 43u);
  EXPECT_GE(NextTimeAtLoadingFrame(5000, 43), 5000u);
}

TEST_F(LoadingIndicator, PictureDependsOnlyOnTheClock) {
  // The clock only moves forward: the tests after these keep their timers.
  FakeClock& clock = harness_->clock();
  clock.Advance(5000);
  BeginLoadingIndicator();
  EXPECT_EQ(g_p_loading_view->m_x, harness_->display()->m_screen_w - 747);
  EXPECT_EQ(g_p_loading_view->m_y, harness_->display()->m_screen_h - 164);
  EXPECT_EQ(Darkening().m_to, 255);
  clock.Set(NextTimeAtLoadingFrame(clock.NowMs() + 100, 43));
  DrawLoadingFrame(g_p_loading_view);
  EXPECT_EQ(g_p_loading_view->m_frame, 43u);
  const std::vector<uint32_t> first = Picture();
  EndLoadingIndicator();
  clock.Advance(90000);
  BeginLoadingIndicator();
  clock.Set(NextTimeAtLoadingFrame(clock.NowMs() + 700, 43));
  DrawLoadingFrame(g_p_loading_view);
  EXPECT_EQ(Picture(), first) << "shown at another time, the same frame";
  clock.Set(NextTimeAtLoadingFrame(clock.NowMs(), 44));
  DrawLoadingFrame(g_p_loading_view);
  EXPECT_NE(Picture(), first) << "another frame, another picture";
  EndLoadingIndicator();
}

// The flash at (188, 49), 584 x 92, is drawn over black at its opacity and
// shows where the sweeps' alpha lets the merge through: at frame 43 both
// sweeps cover its centre, which the caption (clear between its strokes)
// leaves visible; at frame 20 its opacity is 0; beside the sweeps nothing.
TEST_F(LoadingIndicator, FlashShowsThroughTheSweepsAtItsOpacity) {
  IntRect r{};
  const COrvexSurface* sheet = GetImagePart(1324, &r);
  ASSERT_NE(sheet, nullptr);
  const uint32_t flash = PixelAt(sheet, r.x + 292, r.y + 46);
  uint32_t lit = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) lit |= (((flash >> shift) & 0xFF) * 103 >> 8) << shift;
  ASSERT_NE(lit & 0x00FFFFFFu, 0u);
  FakeClock& clock = harness_->clock();
  BeginLoadingIndicator();
  const COrvexSurface* s = g_p_loading_view->m_p_sprite->m_blit.m_p_source;
  clock.Set(NextTimeAtLoadingFrame(clock.NowMs(), 43));
  DrawLoadingFrame(g_p_loading_view);
  EXPECT_EQ(PixelAt(s, 480, 95), lit) << "the flash's centre at 102 / 255";
  EXPECT_EQ(PixelAt(s, 200, 95), 0u) << "the flash beside the sweeps";
  clock.Set(NextTimeAtLoadingFrame(clock.NowMs(), 20));
  DrawLoadingFrame(g_p_loading_view);
  EXPECT_EQ(PixelAt(s, 480, 95) & 0x00FFFFFFu, 0u) << "no flash at frame 20";
  EndLoadingIndicator();
}

TEST_F(LoadingIndicator, UnpairedEndsAndThePumpWithoutAView) {
  const uint32_t nesting = Darkening().m_nesting;
  EndLoadingIndicator();
  EndLoadingIndicator();
  EXPECT_EQ(Darkening().m_nesting, 0u);
  BeginLoadingIndicator();
  EXPECT_GE(Darkening().m_nesting, 1u);
  EndLoadingIndicator();
  EXPECT_EQ(Darkening().m_nesting, nesting > 0 ? nesting - 1 : 0u);
  DestroyLoadingView();
  const int frames = harness_->frames();
  PumpLoadingIndicator();
  EXPECT_EQ(harness_->frames(), frames + 1);
  BeginLoadingIndicator();  // nothing without a view
  EndLoadingIndicator();
}

TEST_F(LoadingIndicator, BeginEndCyclesGivePoolSevenBack) {
  const int with_view = g_memory_pool7.GetUsedSize();
  BeginLoadingIndicator();
  EXPECT_GE(g_memory_pool7.GetUsedSize() - with_view, 2 * 960 * 188 * 4) << "the sprite's and the work surface";
  EndLoadingIndicator();
  for (int i = 0; i < 100; ++i) {
    BeginLoadingIndicator();
    PumpLoadingIndicator();
    EndLoadingIndicator();
  }
  EXPECT_EQ(g_memory_pool7.GetUsedSize(), with_view);
}

TEST_F(LoadingIndicator, HeldFileReadDrawsTheIndicatorOnEveryPass) {
  CAFile file;
  ASSERT_EQ(file.OpenAsync("resfiles_00.bin", 0, FILE_LOC_INSTALL, false), 1);
  WorkerGate gate;
  HeldRead held{harness_, &gate, &file, 0};
  g_held = &held;
  SetLoadingIndicatorHook(PumpLoadingIndicator);
  SetFileWaitHook(PumpAndReleaseOnFifth);
  BeginLoadingIndicator();
  const uint32_t drawn_before = g_p_loading_view->m_last_draw_ms;
  harness_->clock().Advance(1000);
  const int frames = harness_->frames();
  gate.Close();
  std::vector<char> buffer(4096);
  uint32_t count = 0;
  EXPECT_EQ(file.ReadAsync(buffer.data(), 4096, &count, true), 1);
  EXPECT_EQ(count, 4096u);
  EXPECT_EQ(held.passes, 5);
  EXPECT_EQ(harness_->frames() - frames, 10) << "the indicator's frame and the wait hook's, five times";
  EXPECT_NE(g_p_loading_view->m_last_draw_ms, drawn_before);
  EndLoadingIndicator();
  SetFileWaitHook(nullptr);
  SetLoadingIndicatorHook(nullptr);
  g_held = nullptr;
}

}  // namespace
}  // namespace orvex::test
