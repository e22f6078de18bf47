// Brings the drawing runtime up for tools and tests, in start-up's order
// and without the program's shell: the system object, the pools the image
// stores use (small ones), the resource archives and cache, the image-part
// atlas, the scratch surfaces, the portrait cache and a display manager
// with its presenter, on a fixed clock; groups 83 and 88 are loaded as
// start-up loads them. Never linked into the program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class COrvexDisplayManager;
namespace platform {
class ClockSource;
}

namespace graphics_bringup {

struct Options {
  std::string install_dir;  // the install tree (becomes ORVEX_INSTALL_DIR)
  int width = 1280;         // the display manager's screen and display size
  int height = 720;
  uint32_t clock_ms = 1000;  // what the fixed clock answers, always
  // The caller's clock, installed in place of the fixed one (it stays the
  // caller's); null keeps the fixed clock.
  platform::ClockSource* clock = nullptr;
  // The machine's clock instead of the fixed one (a demo in a window, whose
  // fades and button repeats run in real time); ignored with `clock`.
  bool machine_clock = false;
  // The one display mode the back buffer is sized from, whatever the
  // display offers.
  int mode_width = 1920;
  int mode_height = 1080;
};

class Runtime {
 public:
  Runtime();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // False with *error set at the first step that fails; what was brought
  // up is taken down again by the destructor.
  bool Start(const Options& options, std::string* error);
  COrvexDisplayManager* display() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace graphics_bringup
