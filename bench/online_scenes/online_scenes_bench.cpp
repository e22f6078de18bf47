// The matching's screens as busy frames, each beside the graphics
// benchmarks' busy frame in the same binary:
//   MatchingWindowFrame/ours  the matching window just open with its first
//                             line: the matching picture, 6124 in the
//                             message window, the notice and the
//                             connecting animation
//   MatchingAnimeFrame/ours   one Step of the matching animation at its
//                             busiest moment (3000 ms, both panels, the
//                             cards and the texts in place), which draws
//                             and presents the frame
//   <Name>/anchor:busy-frame  the busy frame (bench/graphics/busy_frame.h)
// And one plate picture as the record panel draws it:
//   PlateDraw/ours          load, draw and release image 0 of the online
//                           store (bank 391's 224 x 312 plate on its
//                           256 x 512 sheet) into the back buffer
//   PlateDraw/anchor:kept-surface  the same draw from a sheet loaded once
//                           and kept
// Each frame is the whole 1920 x 1080 back buffer drawn and presented
// headless; the clock stands while timed.
//
// Over the build tree's sample install (the sample_data target); the
// kernels the machine picks unless ORVEX_PORTABLE_KERNELS=1. Each row
// brings a display of its own up (outside the timed loop) and takes it
// down after.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "bench/online_scenes/callgrind_frames.h"
#include "bench/online_scenes/frame_rows.h"
#include "data/messages/message_manager.h"
#include "foundation/file_wait.h"
#include "foundation/hvgl/memory_pools.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/online_frame_buffer.h"
#include "graphics/skin/framed_box.h"
#include "graphics/surface/sse2.h"
#include "graphics/testing/bringup.h"
#include "online/match/match_session.h"
#include "online/scenes/matching_anime.h"
#include "online/scenes/matching_window.h"
#include "platform/clock.h"
#include "ui/widgets/message_window.h"
#include "ui/widgets/modal_loop.h"

namespace {

// The display's clock: it stands unless a row sets it.
class StandingClock final : public platform::ClockSource {
 public:
  uint32_t NowMs() override { return now_ms; }
  void SleepMs(uint32_t ms) override { now_ms += ms; }
  platform::LocalTime Now() override { return {2026, 1, 1, 0, 0, 0, 0, 4}; }
  uint32_t now_ms = 9000;
};

COrvexDisplayManager* g_manager = nullptr;

// A frame as the program's pump draws it: everything into the back buffer,
// then the present.
int PresentOnly() {
  PresentFrame(g_manager);
  return 0;
}

// A headless 1920 x 1080 display over the sample install with the
// messages loaded and pool 14 (the online pictures) laid down.
class Display {
 public:
  Display() {
    DetectSse2();
    setenv("ORVEX_PRESENTER", "headless", 1);
    graphics_bringup::Options options;
    options.install_dir = ORVEX_BINARY_DIR "/sample/install";
    options.width = 1920;
    options.height = 1080;
    options.mode_width = 1920;
    options.mode_height = 1080;
    options.clock = &clock_;
    if (!runtime_.Start(options, &error_)) {
      error_ = "online scenes display: " + error_ + " (build the sample_data target)";
      return;
    }
    g_manager = runtime_.display();
    InitModalState();
    // The messages in this display's heap; they go with it.
    g_message_manager = new COrvexMessageManager();
    g_message_manager->set_allocator(allocator());
    if (InitMessageManager() != 1) error_ = "online scenes display: no message file";
    if (g_memory_pool14.GetCapacity() == 0) {
      const size_t size = static_cast<size_t>(kMemoryPoolSizes[13]);
      pool14_ = static_cast<unsigned char*>(::operator new (size, std::align_val_t{64}));
      g_memory_pool14.Initialize(pool14_, static_cast<int>(size), kMemoryPoolAlignmentShift, kMemoryPoolBucketShift,
                                 kMemoryPoolBucketCount);
    }
    SetFramePumpHook(&PresentOnly);
  }
  ~Display() {
    SetFramePumpHook(nullptr);
    delete g_message_manager;
    g_message_manager = nullptr;
    if (pool14_ != nullptr) {
      g_memory_pool14.Detach();
      ::operator delete (pool14_, std::align_val_t{64});
    }
    g_manager = nullptr;
  }
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  bool up() const { return runtime_.display() != nullptr && error_.empty(); }
  const std::string& error() const { return error_; }
  hvgl::IMemoryAllocator* allocator() const { return runtime_.display()->m_p_allocator; }
  StandingClock& clock() { return clock_; }

 private:
  StandingClock clock_;
  graphics_bringup::Runtime runtime_;
  unsigned char* pool14_ = nullptr;
  std::string error_;
};

void Label(benchmark::State& state) { state.SetLabel(g_sse2Flag != 0 ? "SSE2" : "portable"); }

void MatchingWindowFrame(benchmark::State& state) {
  Display display;
  if (!display.up()) {
    state.SkipWithError(display.error().c_str());
    return;
  }
  {
    online::COnlineBtlMatchingUI window;
    MatchingUIParams params;
    params.allocator = display.allocator();
    window.Init(params);
    CMesWin::CreateParts(display.allocator());
    window.Open();
    window.ShowMatchMessage(online::kMsgMatching);
    window.StepConnectAnime();
    {
      const online_bench::CountedFrames counted("MatchingWindowFrame");
      for (auto _ : state) {
        // Whole, as a busy screen's frame (a still one draws nothing again).
        g_manager->m_composer.Invalidate();
        PresentFrame(g_manager);
        benchmark::ClobberMemory();
      }
    }
    window.Close();
    g_mesWin.ReleaseSprite();
  }
  Label(state);
}

void MatchingAnimeFrame(benchmark::State& state) {
  Display display;
  if (!display.up()) {
    state.SkipWithError(display.error().c_str());
    return;
  }
  if (CreateOnlineFrameBuffer(display.allocator()) == nullptr) {
    state.SkipWithError("no online picture store");
    return;
  }
  uint8_t own[160] = {}, other[160] = {};
  const std::string own_name = "OwnPlayer", other_name = "OtherPlayer";
  own_name.copy(reinterpret_cast<char*>(own), own_name.size());
  other_name.copy(reinterpret_cast<char*>(other), other_name.size());
  own[140] = 0xB0;  // fame 1200
  own[141] = 0x04;
  other[140] = 0xE0;  // fame 12000
  other[141] = 0x2E;
  {
    online::MatchingAnimeParams params;
    params.allocator = display.allocator();
    params.own_record = own;
    params.opponent_record = other;
    for (int i = 0; i < 6; ++i) {
      params.own_cards[i] = i;
      params.opponent_cards[i] = 10 + i;
    }
    params.own_streak = 4;
    params.own_win_change = 25;
    params.own_loss_change = -15;
    params.opponent_win_change = 30;
    params.opponent_loss_change = -30;
    online::COnlineMatchingAnime anime;
    anime.SetParams(params);
    const uint32_t start = display.clock().now_ms;
    anime.Open();
    for (uint32_t t : {20u, 1500u, 3000u}) {
      display.clock().now_ms = start + t;
      anime.Step();
    }
    {
      const online_bench::CountedFrames counted("MatchingAnimeFrame");
      for (auto _ : state) {
        anime.Step();
        benchmark::ClobberMemory();
      }
    }
    anime.Close();
  }
  DestroyOnlineFrameBuffer();
  Label(state);
}

// The record panel's plate: image 0 of the store at its own size, blended
// onto the back buffer as the card-face painter blits it.
constexpr int kPlateImage = 0;
constexpr int kBlendMax = 3;
constexpr int kUnscaled = 0;

bool DrawPlate(COrvexSurface* sheets, int index, const CornerRect& r) {
  if (sheets == nullptr) return false;
  const IntRect src{r.left, r.top, r.right - r.left, r.bottom - r.top};
  BlitSurfaceOp(IntRect{100, 100, src.w, src.h}, src, &g_manager->m_back_buffer, &sheets[index], kUnscaled, kBlendMax);
  return true;
}

void PlateDraw(benchmark::State& state, bool kept) {
  Display display;
  if (!display.up()) {
    state.SkipWithError(display.error().c_str());
    return;
  }
  COnlineFrameBuffer* fb = CreateOnlineFrameBuffer(display.allocator());
  if (fb == nullptr) {
    state.SkipWithError("no online picture store");
    return;
  }
  COrvexSurface* sheets = nullptr;
  int index = -1;
  CornerRect rect;
  if (kept && fb->GetImage(kPlateImage, &sheets, &index, &rect) != kSOk) {
    state.SkipWithError("plate 0 does not load");
  } else {
    for (auto _ : state) {
      if (!kept) {
        fb->GetImage(kPlateImage, &sheets, &index, &rect);
        if (!DrawPlate(sheets, index, rect)) {
          state.SkipWithError("plate 0 does not load");
          break;
        }
        fb->ReleaseImageByKind(kPlateImage, 0);
      } else {
        DrawPlate(sheets, index, rect);
      }
      benchmark::ClobberMemory();
    }
    if (kept) fb->ReleaseImageByKind(kPlateImage, 0);
  }
  DestroyOnlineFrameBuffer();
  Label(state);
}

[[maybe_unused]] const bool kRegistered = [] {
  const online_bench::FrameRow screens[] = {
      {"MatchingWindowFrame", MatchingWindowFrame},
      {"MatchingAnimeFrame", MatchingAnimeFrame},
  };
  online_bench::RegisterFrameRows(screens);
  benchmark::RegisterBenchmark("PlateDraw/ours", [](benchmark::State& s) {
    PlateDraw(s, false);
  })->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("PlateDraw/anchor:kept-surface", [](benchmark::State& s) {
    PlateDraw(s, true);
  })->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace
