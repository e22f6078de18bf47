#include "ui/widgets/ui_trace.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <typeinfo>
#include <vector>

#include "graphics/display/display_manager.h"
#include "graphics/view/button.h"
#include "graphics/view/view.h"
#include "ui/widgets/ime_input.h"
#include "ui/widgets/modal_loop.h"
#include "ui/widgets/slider_view.h"

namespace {

struct TraceFile {
  bool read = false;
  std::FILE* file = nullptr;
  int32_t last_scene = -1;
  // Depths of the loops that have pumped their first frame and not ended.
  std::vector<int> open_loops;
  // The last lines (ctl lines aside) and the number of the oldest, kept
  // while a script may wait on them or the file is on.
  std::deque<std::string> kept;
  uint64_t first_kept = 0;
  // Scripts registered to wait on lines.
  int waiters = 0;
  // Frame lines: whether ORVEX_UI_TRACE_FRAMES was read and asks for them,
  // and the frames presented so far.
  bool frames_read = false;
  bool frames = false;
  uint64_t frame_count = 0;
};

// Lines kept for the scripts' waits.
constexpr size_t kKeptLines = 1024;

TraceFile& Trace() {
  static TraceFile trace;
  return trace;
}

std::FILE* TraceOut() {
  TraceFile& t = Trace();
  if (!t.read) {
    t.read = true;
    const char* path = std::getenv("ORVEX_UI_TRACE");
    if (path != nullptr && *path != 0) t.file = std::fopen(path, "a");
  }
  return t.file;
}

// Whether a line other than ctl goes anywhere: a script may wait on it or
// the file takes it. Otherwise the line is not even built.
bool LinesWanted() { return Trace().waiters > 0 || TraceOut() != nullptr; }

// A line other than ctl: kept, then written.
void KeepLine(const std::string& line) {
  TraceFile& t = Trace();
  t.kept.push_back(line);
  if (t.kept.size() > kKeptLines) {
    t.kept.pop_front();
    ++t.first_kept;
  }
}

void WriteLine(const std::string& line) {
  std::FILE* out = TraceOut();
  if (out == nullptr) return;
  std::fputs(line.c_str(), out);
  std::fputc('\n', out);
  std::fflush(out);
}

// What a ctl line calls a control; null for other views.
const char* ControlKind(const CView* c) {
  if (dynamic_cast<const CButton*>(c) != nullptr) return "button";
  if (dynamic_cast<const CIMEInput*>(c) != nullptr) return "text";
  if (dynamic_cast<const CSliderView*>(c) != nullptr) return "slider";
  return nullptr;
}

bool IsControl(const CView* c) { return ControlKind(c) != nullptr; }

// Where a control is taken: a slider by its thumb (a press there starts a
// drag), the others by their whole rectangle.
IntRect ControlRect(const CView* c) {
  const IntRect r = c->GetAbsoluteRect();
  const auto* slider = dynamic_cast<const CSliderView*>(c);
  if (slider == nullptr) return r;
  const IntRect& fill = slider->m_part_rects[kSliderFill];
  const IntRect& thumb = slider->m_part_rects[kSliderThumb];
  return {r.x + fill.x + slider->ValueToPixel(slider->m_value), r.y + thumb.y, kSliderThumbWidth, thumb.h};
}

// Whether a click at a control reaches it now: it and every view between
// it and the modal root shown (path_shown), it enabled and, a button,
// clickable.
bool TakesClick(const CView* c, bool path_shown) {
  const bool button = dynamic_cast<const CButton*>(c) != nullptr;
  return path_shown && (c->m_flags & kViewEnabled) != 0 && (!button || (c->m_flags & kButtonClickable) != 0);
}

// The controls of this id under `view`, in the ctl lines' order: the last
// that takes a click into *taking, the last of all into *last.
void FindControls(const CView* view, int32_t id, bool path_shown, const CView** taking, const CView** last) {
  for (const CView* c = view->m_p_first_child; c != nullptr; c = c->m_p_next) {
    const bool c_shown = path_shown && (c->m_flags & kViewVisible) != 0;
    if (IsControl(c) && c->m_id == id) {
      *last = c;
      if (TakesClick(c, c_shown)) *taking = c;
    }
    FindControls(c, id, c_shown, taking, last);
  }
}

void TraceControls(const CView* view) {
  for (const CView* c = view->m_p_first_child; c != nullptr; c = c->m_p_next) {
    if (IsControl(c)) {
      const IntRect r = ControlRect(c);
      char line[160];
      std::snprintf(line, sizeof line, "ctl %d %d %d %d %d vis=%d en=%d click=%d kind=%s", c->m_id, r.x, r.y, r.w, r.h,
                    (c->m_flags & kViewVisible) != 0, (c->m_flags & kViewEnabled) != 0,
                    (c->m_flags & kButtonClickable) != 0, ControlKind(c));
      WriteLine(line);
    }
    TraceControls(c);
  }
}

}  // namespace

bool IsUiTraceOn() { return TraceOut() != nullptr; }

namespace {

void TraceValueLine(const char* kind, const char* state, int64_t value) {
  if (!LinesWanted()) return;
  char line[80];
  std::snprintf(line, sizeof line, "%s %s %lld", kind, state, static_cast<long long>(value));
  KeepLine(line);
  WriteLine(line);
}

}  // namespace

void TraceMovie(const char* state, int64_t ms) { TraceValueLine("movie", state, ms); }

void TraceAnime(const char* state, int64_t ms) { TraceValueLine("anime", state, ms); }

void TraceMessage(int32_t id) {
  if (!LinesWanted()) return;
  const std::string line = "message " + std::to_string(id);
  KeepLine(line);
  WriteLine(line);
}

void TraceFame(int32_t from, int32_t to) {
  if (!LinesWanted()) return;
  const std::string line = "fame " + std::to_string(from) + " " + std::to_string(to);
  KeepLine(line);
  WriteLine(line);
}

void TraceBattle(const char* state) {
  if (!LinesWanted()) return;
  const std::string line = std::string("battle ") + state;
  KeepLine(line);
  WriteLine(line);
}

void TraceBattle(const char* state, int32_t value) { TraceValueLine("battle", state, value); }

void TraceCall(const char* step, int ok) { TraceValueLine("call", step, ok); }

void TracePatchWindow(const char* state, int64_t bytes, const CView* window) {
  TraceValueLine("patch", state, bytes);
  if (window != nullptr && IsUiTraceOn()) TraceControls(window);
}

std::string UiTraceClassName(const CView* view) {
  if (view == nullptr) return "null";
  const char* mangled = typeid(*view).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && demangled != nullptr ? demangled.get() : mangled;
}

void TraceModalOpened(int depth) {
  std::vector<int>& loops = Trace().open_loops;
  while (!loops.empty() && loops.back() >= depth) loops.pop_back();
  loops.push_back(depth);
  if (!LinesWanted()) return;
  const CView* root = g_p_display_manager != nullptr ? g_p_display_manager->m_p_modal_root : nullptr;
  const std::string line = "modal " + std::to_string(depth) + " " + UiTraceClassName(root);
  KeepLine(line);
  if (!IsUiTraceOn()) return;
  WriteLine(line);
  if (root != nullptr) TraceControls(root);
}

void TraceModalEnded(int depth, int result) {
  std::vector<int>& loops = Trace().open_loops;
  while (!loops.empty() && loops.back() >= depth) loops.pop_back();
  if (!LinesWanted()) return;
  const std::string line = "end " + std::to_string(depth) + " " + std::to_string(result);
  KeepLine(line);
  WriteLine(line);
}

void TraceScene(int32_t id, const CView* scene) {
  Trace().last_scene = id;
  if (!LinesWanted()) return;
  const std::string line = "scene " + std::to_string(id) + " " + UiTraceClassName(scene);
  KeepLine(line);
  WriteLine(line);
}

void TraceFramePresented() {
  TraceFile& t = Trace();
  if (!t.frames_read) {
    t.frames_read = true;
    const char* value = std::getenv("ORVEX_UI_TRACE_FRAMES");
    t.frames = value != nullptr && std::strcmp(value, "1") == 0;
  }
  if (!t.frames || TraceOut() == nullptr) return;
  // Written only: a frame a frame would push the lines the scripts wait on
  // out of the kept ones.
  char line[32];
  std::snprintf(line, sizeof line, "frame %llu", static_cast<unsigned long long>(++t.frame_count));
  WriteLine(line);
}

int32_t UiTraceLastScene() { return Trace().last_scene; }

bool IsUiTraceLoopRunning() {
  const std::vector<int>& loops = Trace().open_loops;
  return !loops.empty() && loops.back() == ModalStateDepth();
}

bool FindUiTraceControl(int32_t id, IntRect* rect) {
  const CView* root = g_p_display_manager != nullptr ? g_p_display_manager->m_p_modal_root : nullptr;
  if (root == nullptr) return false;
  const CView* taking = nullptr;
  const CView* last = nullptr;
  FindControls(root, id, true, &taking, &last);
  if (last == nullptr) return false;
  if (rect != nullptr) *rect = ControlRect(last);
  return true;
}

bool UiTraceControlTakesClick(int32_t id) {
  const CView* root = g_p_display_manager != nullptr ? g_p_display_manager->m_p_modal_root : nullptr;
  if (root == nullptr) return false;
  const CView* taking = nullptr;
  const CView* last = nullptr;
  FindControls(root, id, true, &taking, &last);
  return taking != nullptr;
}

void AddUiTraceWaiter() { ++Trace().waiters; }

void RemoveUiTraceWaiter() {
  TraceFile& t = Trace();
  if (t.waiters > 0) --t.waiters;
  if (t.waiters > 0 || TraceOut() != nullptr) return;
  // Nobody waits any more and the file is off: the kept lines go, their
  // numbers stay counted.
  t.first_kept += t.kept.size();
  t.kept.clear();
}

uint64_t UiTraceLineCount() {
  const TraceFile& t = Trace();
  return t.first_kept + t.kept.size();
}

bool FindUiTraceLine(const std::string& kind_state, uint64_t* cursor) {
  const TraceFile& t = Trace();
  const uint64_t end = t.first_kept + t.kept.size();
  *cursor = std::max(*cursor, t.first_kept);
  for (uint64_t n = *cursor; n < end; ++n) {
    const std::string& line = t.kept[n - t.first_kept];
    if (line.compare(0, kind_state.size(), kind_state) == 0 &&
        (line.size() == kind_state.size() || line[kind_state.size()] == ' ')) {
      *cursor = n + 1;
      return true;
    }
  }
  return false;
}

void ResetUiTraceForTesting() {
  TraceFile& t = Trace();
  if (t.file != nullptr) std::fclose(t.file);
  // The registered scripts outlive the reset and remove themselves later.
  const int waiters = t.waiters;
  t = TraceFile{};
  t.waiters = waiters;
}
