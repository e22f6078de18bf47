// The UI tests' runtime: the display brought up headless through
// graphics_bringup over the sample tree ($ORVEX_SAMPLE_DIR/install) on a
// FakeClock, a FakeDisplay with a frame window, the scripted input, and a
// frame pump of the harness's own installed with SetFramePumpHook. Each
// pumped frame: count it, present, run the steps queued for it (input and
// test code, as the message pass would), clear the discard bit, advance
// the clock by one frame, tick the windows, run the timers and the frame
// callbacks, and report quit when asked.
//
// Link the sound double (orvex_sound_double) beside it: widgets play their
// sounds through PlaySoundEffect.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphics/testing/bringup.h"
#include "platform/testing/fake_display.h"
#include "tests/support/fake_clock.h"
#include "tests/support/input/input_script.h"
#include "tests/support/temp_tree.h"

class COrvexDisplayManager;

namespace orvex::test {

class UiHarness {
 public:
  struct Options {
    // The golden frames' and the busy-frame rows' screen.
    int width = 1920;
    int height = 1080;
    uint32_t frame_ms = 16;  // the clock's step per pumped frame
  };

  UiHarness();
  ~UiHarness();
  UiHarness(const UiHarness&) = delete;
  UiHarness& operator=(const UiHarness&) = delete;

  // False with *error when the sample tree or the display cannot be had.
  bool Start(const Options& options, std::string* error);
  bool Start(std::string* error) { return Start(Options{}, error); }

  // One started harness per test process (bringing the runtime up costs
  // more than most tests): Reset() at its start. Null with *error when it
  // cannot start. A harness of a test's own takes it down when it starts
  // (two runtimes would share one system object and one set of pools: the
  // second's bring-up re-seats the pools under the first, and both
  // displays together leave no room for a large golden's expected frame);
  // the next call brings it up again. Its pumps run only from a test's
  // Shared() or Reset() to that test's end: a test that did not ask for the
  // harness runs its loops without them.
  static UiHarness* Shared(std::string* error);
  // Takes the shared harness down now, if it is up (the next Shared()
  // brings it up again): for a test that brings up the program's own
  // system object and pools, which the harness's would otherwise stand in
  // for.
  static void ReleaseShared();
  // Frame count 0, no queued steps, no quit, the pump installed, its
  // presenter the active one (a display manager of a test's own took that
  // over and left none), the mouse away and up, the discard bit clear, no
  // finger lifted lately (mouse moves route at once), and, on the first
  // reset of each test, a new settings store and settings-file folder (XDG_CONFIG_HOME,
  // ORVEX_DOCUMENTS_DIR) of the harness's own and no remembered pop-up
  // position: nothing a test writes reaches the user's, and nothing one
  // test wrote reaches the next. A test that resets between its runs keeps
  // what it wrote itself.
  void Reset();

  // The install tree of the sample data, from ORVEX_SAMPLE_DIR.
  static std::string SampleInstallDir();

  COrvexDisplayManager* display() const;
  FakeClock& clock() { return clock_; }
  platform::FakeDisplay& fake_display() { return display_; }
  InputScript& script() { return script_; }
  hvgl::IMemoryAllocator* allocator() const;

  // Runs during frame `frame` (1 = the next frame pumped after Start),
  // after its present. Several steps of one frame run in queue order.
  void At(int frame, std::function<void()> step);
  // Runs during every frame, after that frame's queued steps.
  void EveryFrame(std::function<void()> step) { every_frame_.push_back(std::move(step)); }
  // Runs the action once, in the first frame in which the modal input root
  // has the id and input is not being discarded.
  void WhenModalRoot(int32_t id, std::function<void()> action);
  // Frame `frame` reports a quit message to its caller.
  void QuitAt(int frame) { quit_frame_ = frame; }

  // The clock's step per pumped frame until the next Reset (which restores
  // the started one): tests whose checks do not depend on frame timing
  // take long waits (fades, timeouts) in fewer presented frames.
  void SetFrameStep(uint32_t ms) { frame_ms_ = ms; }

  // One frame as the installed hook runs it; 1 when it reports quit.
  int PumpFrame();
  int frames() const { return frames_; }

  // The frame pump and message pump hooks: on while the harness runs, off
  // to test the loops without them.
  void InstallFramePump(bool on);

  // One message drain as the installed hook runs it: the messages posted
  // to the platform queue dispatched (scripted input is routed when it is
  // scripted, so it is current already). 1 when a quit message came.
  int PumpMessages();
  int message_drains() const { return message_drains_; }

 private:
  // The frame window at the harness's size, over its fake display.
  void OpenFrameWindow();
  static int HookThunk();
  static int MessageHookThunk();

  FakeClock clock_{kScriptStartMs};
  platform::FakeDisplay display_;
  InputScript script_{&clock_, &display_};
  graphics_bringup::Runtime runtime_;
  Options options_;
  uint32_t frame_ms_ = 16;
  std::map<int, std::vector<std::function<void()>>> steps_;
  std::vector<std::function<void()>> every_frame_;
  int frames_ = 0;
  int message_drains_ = 0;
  int quit_frame_ = -1;
  bool started_ = false;
  uint32_t font_loads_ = 0;  // the font loads counted when the harness loaded its own
  std::unique_ptr<TempTree> settings_tree_;
  const void* settings_test_ = nullptr;  // the test the folder was made for
};

}  // namespace orvex::test
