// The widgets: whole widget-gallery frames, framed boxes, caption redraws
// and the frame callbacks.
//
//   ButtonsFrame/ours               the busy frame of the buttons scene: every
//                                   sprite of the 1920 x 1080 screen drawn
//                                   into the back buffer (the composer told
//                                   to draw whole), then the headless present
//                                   (PresentFrame)
//   ButtonsFrame/anchor:busy-frame  the graphics benchmarks' busy frame
//                                   (bench/graphics/busy_frame.h) on a display
//                                   manager of its own, same binary
//   FramedBox9x1184/ours            DrawFramedBox of parts 783..791 (a
//                                   9-slice) into 1184 x 576, operator 2
//   FramedBox3x1000/ours            DrawFramedBox of parts 350..352 (a
//                                   3-slice) into 1000 x 32, operator 2
//   FramedBox*/anchor:pixman        pixman_image_composite32 OVER of the
//                                   box's centre part with PIXMAN_REPEAT_NORMAL
//                                   over the same area (throughput only:
//                                   pixman is premultiplied)
//   FramedBox*/anchor:memset        a memset of the area
//   CaptionRedraw/ours              COrvexStrButton::RedrawCaptions of a
//                                   130 x 36 caption button of style 362
//                                   (six states)
//   TickCallbacks1000/ours          TickCallbacks over 1000 registered
//                                   callbacks (per_callback: the time of one)
//   TickCallbacks1000/anchor:std-list  a std::list walk of the same virtual
//                                   calls
//   PaintersFrame/ours              the busy frame of the painters scene
//                                   (labels, portraits, digit rows, titles
//                                   and parameter bars), presented headless
//   PortraitFit90/ours              DrawPortraitFitted of a 360 x 512
//                                   portrait into 90 x 90 (kind 0: the opaque
//                                   temporary, then the bilinear scale)
//   PortraitFit252/ours             the same into 252 x 358
//   PortraitFit*/anchor:pixman      pixman_image_composite32 SRC with
//                                   PIXMAN_FILTER_BILINEAR and the same
//                                   transform from the portrait
//   ParamBarBuild/ours              CParamView2::Create of a split bar with
//                                   two extra cells, all its setters and its
//                                   release (a screen builds up to 26 bars)
//   CardSortByReading/ours          StableMergeSort of 1000 owned-card
//                                   indexes by reading (collation: the share
//                                   of the time spent in CompareLocaleSjis)
//   CardSortByReading/anchor:std-stable-sort  std::stable_sort with the
//                                   same comparator
//   DemoFrame/ours                  the busy frame of the demo scene: the
//                                   dialog with its list, slider, choice
//                                   buttons and both fields holding text
//   DemoFrame/anchor:busy-frame     the busy frame, as above
//   CertifyFrame/ours               the busy frame of the certify scene: the
//                                   login dialog, both fields holding text,
//                                   the caret in the password, the buttons
//   NoticeFrame/ours                the busy frame of the notice scene: a
//                                   full 18-line page and the scroll bar
//   (each beside the same busy-frame anchor)
//   NoticeLayout/64KiB/ours         the notice page's line breaking over a
//                                   64 KiB Japanese text, a do-nothing tick
//   NoticeLayout/64KiB/anchor:bytewalk  a plain byte walk to the same NUL
//   NoticePage/64KiB/ours           one page of that notice as the dialog
//                                   shows it: the whole layout, then the
//                                   first 18 lines drawn (goal: below a
//                                   60 Hz frame)
//   TextInputKeystroke/ours         one character typed into a 64-byte
//                                   multi-line text field holding 40 bytes
//                                   (the insert, the caret and input-method
//                                   placement, the redraw of the text)
//   TextInputKeystroke/anchor:text-area  CTextArea::DrawString of the same
//                                   text into the same surface and clip
//
//   SpritesFrame/ours               the busy frame of the sprites scene
//                                   (skins, digits, bars, walking units,
//                                   effects, the loading strip)
//   LoadingFrame/ours               the loading scene at its clock: the
//                                   darkened backdrop and the indicator
//   DialogFrame/ours                the busy frame of the dialog scene: the
//                                   darkening at its end (178), background,
//                                   panel, bars, buttons, a narration and the
//                                   scroll list, presented headless
//                                   (ui_bench::SettleScene)
//   DialogFrame/anchor:busy-frame   the busy frame (above)
//   ScrollViewOneRow/ours           CScrollView of 200 rows of 524 x 24 with a
//                                   text renderer: one row down or back (one
//                                   row painted)
//   ScrollViewFraction/ours         the same list moved by a 10-pixel fraction
//                                   (placements only)
//   ScrollViewFullRedraw/ours       the same list redrawn whole (Redraw(true))
//   DialogCreate1080/ours           COrvexDialog::Create at 1920 x 1080
//                                   (background read, panel, bars); Close is
//                                   outside the timing
//   DialogCreate1080/anchor:memcpy  a memcpy of the 1920 x 899 area
//
//   MessageFrame/ours               the busy frame of the message scene held
//                                   on its first page (dimmed screen,
//                                   portrait, panel, name plate, a full page,
//                                   the cursor), presented headless
//   MessagePage/ours                CMesWin::DrawPages of a full 504 x 88
//                                   page of kana and kanji (style 19, 12 x 24):
//                                   the clear, the text area's set-up and
//                                   DrawString; a page that fits never waits
//   MessagePage/anchor:text-area    the clear and the same DrawString by a
//                                   text area set up once on a bare surface
//   EventPictureFadeStep/ours       one fade step of an event picture: the
//                                   tint of the step and the 532 x 400 sprite
//                                   blended onto the back buffer (operator 2)
//   EventPictureFadeStep/anchor:opaque-blit  the same sprite copied opaque
//                                   (operator 0, neutral tint)
//   ListboxFrame/ours               the busy frame of the list box scene
//                                   (backdrop, panel, header, 14 rows, the
//                                   buttons), presented headless
//   SelectionListFrame/ours         the busy frame of the list scene's
//                                   tactics flow (backdrop, dim, panel, tabs,
//                                   header, 14 rows, the cursor's highlight
//                                   on row 5, buttons), presented headless
//   OfficerFanFrame/ours            the list scene's officer flow at rest:
//                                   the list dialog and its lapped portrait
//                                   fan of seven buttons, presented headless
//   DeckStripFrame/ours             the strip scene's deck row (the owned
//                                   cards' control, its scroll bar) at rest
//   CardDetailsFrame/ours           the details scene's card details on
//                                   card 0 (ten rows, the class-3 face, the
//                                   tactic, the biography, the marker, the
//                                   tab), presented headless
//
// A later widget scene adds its <Scene>Frame pair (ours and the same
// busy-frame anchor) with one line in kSceneFrames. Over the build tree's sample install (the sample_data
// target); the kernels the machine picks unless ORVEX_PORTABLE_KERNELS=1.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <list>
#include <string>
#include <vector>

#include "bench/graphics/busy_frame.h"
#include "bench/ui/widget_runtime.h"
#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "graphics/images/portrait_cache.h"
#include "graphics/skin/framed_box.h"
#include "graphics/skin/labels.h"
#include "graphics/widgets/param_view.h"
#include "platform/locale_compare.h"
#include "tools/gamedata/record_builders.h"
#include "ui/lists/card_comparators.h"
#include "ui/lists/columns/list_sort.h"
#include "platform/sj.h"
#include "tools/widget_demo/scenes/scenes.h"
#include "ui/widgets/callback_registry.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/button_styles.h"
#include "ui/widgets/image_button.h"
#include "data/gamedata/game_data.h"
#include "graphics/skin/card_faces.h"
#include "graphics/skin/labels.h"
#include "ui/widgets/balloon.h"
#include "graphics/images/scratch_surfaces.h"
#include "graphics/sprites/sprite.h"
#include "graphics/text/text_area.h"
#include "graphics/text/text_styles.h"
#include "graphics/view/window.h"
#include "ui/lists/scroll_bar.h"
#include "ui/login/announce_dialog.h"
#include "ui/login/notice_layout.h"
#include "ui/lists/scroll_view.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/dialog.h"
#include "ui/widgets/ime_input.h"
#include "ui/widgets/message_window.h"

#ifdef ORVEX_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

// One widget-gallery scene opened on the widget runtime, presented once per
// iteration.
using ScenePrepare = void (*)(widget_scenes::Scene*);

void SceneFrame(benchmark::State& state, const char* scene_name, ScenePrepare prepare) {
  std::string error;
  COrvexDisplayManager* display = ui_bench::WidgetRuntime(&error);
  if (display == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  auto scene = ui_bench::OpenBenchScene(scene_name);
  if (scene == nullptr) {
    state.SkipWithError("the scene could not be opened");
    return;
  }
  const bool held = ui_bench::WhenHeld(display, *scene, [&] {
    ui_bench::SettleScene(display, scene.get());
    if (prepare != nullptr) prepare(scene.get());
    for (auto _ : state) {
      // Every frame whole, as on a screen where everything moves: the
      // composer would otherwise draw nothing again on a still scene.
      display->m_composer.Invalidate();
      PresentFrame(display);
      benchmark::ClobberMemory();
    }
  });
  if (!held) {
    state.SkipWithError("the scene did not hold still");
    return;
  }
  state.SetLabel(g_sse2Flag != 0 ? "SSE2" : "portable");
}

// A 64-byte multi-line field (300 x 136: 24 columns, 4 rows) holding 40
// bytes, focused.
constexpr const char* kKeystrokeText = "The quick brown fox jumps over the lazy.";
struct KeystrokeField {
  explicit KeystrokeField(hvgl::IMemoryAllocator* allocator) {
    std::memcpy(buffer, kKeystrokeText, std::strlen(kKeystrokeText));
    field.Create(allocator, 0x7700, 0x1000, {0, 0, 300, 136}, kImeModeText, {buffer, sizeof(buffer)}, 64, true, nullptr,
                 false);
    field.SetFocus();
  }
  ~KeystrokeField() { field.KillFocus(); }
  char buffer[65] = {};
  CIMEInput field;
};

// The widget runtime, or null with the row skipped.
COrvexDisplayManager* RuntimeOrSkip(benchmark::State& state) {
  std::string error;
  COrvexDisplayManager* display = ui_bench::WidgetRuntime(&error);
  if (display == nullptr) state.SkipWithError(error.c_str());
  return display;
}

void TextInputKeystroke(benchmark::State& state) {
  COrvexDisplayManager* display = RuntimeOrSkip(state);
  if (display == nullptr) return;
  KeystrokeField f(display->m_p_allocator);
  RoutedInput input;
  input.m_message = platform::WM_CHAR;
  input.m_wparam = 'x';
  const size_t length = std::strlen(kKeystrokeText);
  for (auto _ : state) {
    // One character in the middle of the text; the text restored after.
    f.field.m_caret = 20;
    f.field.OnChar(input);
    benchmark::ClobberMemory();
    std::memcpy(f.buffer, kKeystrokeText, length + 1);
  }
}

void TextAreaAnchor(benchmark::State& state) {
  COrvexDisplayManager* display = RuntimeOrSkip(state);
  if (display == nullptr) return;
  KeystrokeField f(display->m_p_allocator);
  COrvexSurface* surface = f.field.m_p_text_sprite->m_p_own_surface;
  for (auto _ : state) {
    CTextArea area(surface);
    SetTextAreaStyle(0, &area);
    area.SetClipRect(f.field.m_inner);
    area.DrawString(kKeystrokeText);
    benchmark::ClobberMemory();
  }
}

void BusyFrameAnchor(benchmark::State& state) {
  const graphics_bench::BusyFrame frame;
  for (auto _ : state) {
    frame.Draw();
    benchmark::ClobberMemory();
  }
}

struct BoxCase {
  int first, last, w, h;
};
constexpr BoxCase kBox9{783, 791, 1184, 576};
constexpr BoxCase kBox3{350, 352, 1000, 32};

void FramedBox(benchmark::State& state, BoxCase box) {
  std::string error;
  COrvexDisplayManager* display = ui_bench::WidgetRuntime(&error);
  if (display == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  ui_bench::LoadGroupsOfParts(box.first, box.last);
  COrvexSurface* holder = nullptr;
  if (DrawFramedBox(box.first, box.last, &holder, {0, 0, box.w, box.h}, display->m_p_allocator, 2) == 0) {
    state.SkipWithError("the box could not be drawn");
    return;
  }
  for (auto _ : state) {
    DrawFramedBox(box.first, box.last, &holder, {0, 0, box.w, box.h}, display->m_p_allocator, 2);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t{box.w} * box.h);
  DeleteSurface(holder);
}

void FramedBoxMemset(benchmark::State& state, BoxCase box) {
  std::vector<uint32_t> area(static_cast<size_t>(box.w) * box.h);
  for (auto _ : state) {
    std::memset(area.data(), 0x40, area.size() * 4);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t{box.w} * box.h);
}

#ifdef ORVEX_HAVE_PIXMAN
// The pixman anchors' common loop: `src` composited with `op` over a w x h
// area filled with `fill`, every iteration; both images are released after.
void TimePixmanComposite(benchmark::State& state, pixman_op_t op, pixman_image_t* src, int w, int h, uint32_t fill,
                         bool count_pixels = true) {
  std::vector<uint32_t> area(static_cast<size_t>(w) * h, fill);
  pixman_image_t* dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, area.data(), w * 4);
  for (auto _ : state) {
    pixman_image_composite32(op, src, nullptr, dest, 0, 0, 0, 0, 0, 0, w, h);
    benchmark::ClobberMemory();
  }
  if (count_pixels) state.SetItemsProcessed(state.iterations() * int64_t{w} * h);
  pixman_image_unref(dest);
  pixman_image_unref(src);
}

// A bilinear scale by source pixels per destination pixel.
void SetBilinearScale(pixman_image_t* src, double sx, double sy) {
  pixman_transform_t t;
  pixman_transform_init_scale(&t, pixman_double_to_fixed(sx), pixman_double_to_fixed(sy));
  pixman_image_set_transform(src, &t);
  pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
}

// The box's centre part (the middle of a 3-slice, the centre of a 9-slice)
// repeated over the whole area.
void FramedBoxPixman(benchmark::State& state, BoxCase box) {
  std::string error;
  if (ui_bench::WidgetRuntime(&error) == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  ui_bench::LoadGroupsOfParts(box.first, box.last);
  IntRect r{};
  const int centre = box.first + (box.last - box.first) / 2;
  COrvexSurface* sheet = GetImagePart(centre, &r);
  if (sheet == nullptr || r.w <= 0 || r.h <= 0) {
    state.SkipWithError("the centre part is not loaded");
    return;
  }
  pixman_image_t* tile = pixman_image_create_bits(PIXMAN_a8r8g8b8, r.w, r.h,
                                                  sheet->m_pixels + r.y * sheet->m_pitch + r.x, sheet->m_pitch * 4);
  pixman_image_set_repeat(tile, PIXMAN_REPEAT_NORMAL);
  TimePixmanComposite(state, PIXMAN_OP_OVER, tile, box.w, box.h, 0xFF203040u);
}
#endif

void CaptionRedraw(benchmark::State& state) {
  std::string error;
  COrvexDisplayManager* display = ui_bench::WidgetRuntime(&error);
  if (display == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  ui_bench::LoadGroupsOfParts(350, 373);
  COrvexStrButton button;
  SetupStrButton(nullptr, 0x1000, &button, {0, 0, 130, 36}, 0x7300, display->m_p_allocator);
  SetStrButtonImagesFromBase(362, &button);
  button.SetFontSize(1);
  button.SetCaption("決定"_sj, nullptr, 2);
  for (auto _ : state) {
    button.RedrawCaptions();
    benchmark::ClobberMemory();
  }
  button.ReleaseGraphics();
}

constexpr int kCallbacks = 1000;

class CountingCallback final : public CCallbackBase {
 public:
  void OnTick() override { benchmark::DoNotOptimize(++ticks); }
  int ticks = 0;
};

// The anchor's callbacks: the same virtual call through a base pointer.
class ListCallback {
 public:
  virtual ~ListCallback() = default;
  virtual void OnTick() = 0;
};
class CountingListCallback final : public ListCallback {
 public:
  void OnTick() override { benchmark::DoNotOptimize(++ticks); }
  int ticks = 0;
};

void PerCallback(benchmark::State& state) {
  // Seconds per callback, printed with its prefix (2.4ns).
  state.counters["per_callback"] = benchmark::Counter(static_cast<double>(state.iterations()) * kCallbacks,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void TickCallbacks1000(benchmark::State& state) {
  std::string error;
  if (ui_bench::WidgetRuntime(&error) == nullptr || GetCallbackRegistry() == nullptr) {
    state.SkipWithError(error.empty() ? "no callback registry" : error.c_str());
    return;
  }
  std::vector<CountingCallback> callbacks(kCallbacks);
  for (auto& c : callbacks) RegisterCallback(GetCallbackRegistry(), &c);
  for (auto _ : state) TickCallbacks();
  for (auto& c : callbacks) UnregisterCallback(&c, GetCallbackRegistry());
  PerCallback(state);
}

void TickStdList(benchmark::State& state) {
  std::vector<CountingListCallback> callbacks(kCallbacks);
  std::list<ListCallback*> list;
  for (auto& c : callbacks) list.push_back(&c);
  for (auto _ : state) {
    for (ListCallback* c : list) c->OnTick();
  }
  PerCallback(state);
}

// 64 KiB of Japanese lines (CP932: a sentence with kinsoku characters, a
// line feed after each).
std::string NoticeText64KiB() {
  const std::string sentence = "本日、定期メンテナンスを行います。「対戦」は休止し……再開は正午です。\n"_sj;
  std::string text;
  while (text.size() + sentence.size() <= 64 * 1024) text += sentence;
  return text;
}

void DoNothingTick() {}

void NoticeLayout64KiB(benchmark::State& state) {
  const std::string text = NoticeText64KiB();
  for (auto _ : state) {
    std::vector<int32_t> starts = LayoutNoticeText(text.c_str(), &DoNothingTick);
    benchmark::DoNotOptimize(starts.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// One page of the 64 KiB notice as the dialog shows it: the whole text laid
// out, then its first 18 lines drawn into the page sprite.
void NoticePage64KiB(benchmark::State& state) {
  COrvexDisplayManager* display = RuntimeOrSkip(state);
  if (display == nullptr) return;
  CNetAnnounceDialog dialog(display->m_p_allocator, &DoNothingTick);
  dialog.Open();
  dialog.SetTexts({NoticeText64KiB()});
  for (auto _ : state) {
    dialog.ShowPage();
    benchmark::ClobberMemory();
  }
  dialog.Close();
}

void NoticeBytewalk(benchmark::State& state) {
  const std::string text = NoticeText64KiB();
  for (auto _ : state) {
    const char* p = text.c_str();
    uint32_t sum = 0;
    while (*p != 0) {
      benchmark::DoNotOptimize(sum += static_cast<uint8_t>(*p));
      ++p;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// The widget-gallery scenes timed as whole frames: the row's name and the
// scene's. A later scene adds its line here.
constexpr struct {
  const char* row;
  const char* scene;
  ScenePrepare prepare = nullptr;  // brings the scene into its busy state
} kSceneFrames[] = {
    {"ButtonsFrame", "buttons"},
    {"PaintersFrame", "painters"},
    {"BalloonsFrame", "balloons"},
    {"DialogFrame", "dialog"},
    {"SpritesFrame", "sprites"},
    {"LoadingFrame", "loading"},
    {"DemoFrame", "demo", ui_bench::FillDemoFields},
    {"MessageFrame", "message"},
    {"HelpFrame", "help"},
    {"CertifyFrame", "certify", ui_bench::FillCertifyFields},
    {"NoticeFrame", "notice"},
    {"ListboxFrame", "listbox"},
    {"SelectionListFrame", "list", ui_bench::HighlightListRow},
    {"OfficerFanFrame", "list:officer"},
    {"DeckStripFrame", "strip:deck"},
    {"CardDetailsFrame", "details:card"},
};

[[maybe_unused]] const bool kRegistered = [] {
  for (const auto& f : kSceneFrames) {
    const std::string n = f.row;
    benchmark::RegisterBenchmark((n + "/ours").c_str(), SceneFrame, f.scene, f.prepare)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((n + "/anchor:busy-frame").c_str(), BusyFrameAnchor)->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("NoticeLayout/64KiB/ours", NoticeLayout64KiB)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("NoticeLayout/64KiB/anchor:bytewalk", NoticeBytewalk)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("NoticePage/64KiB/ours", NoticePage64KiB)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("TextInputKeystroke/ours", TextInputKeystroke)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("TextInputKeystroke/anchor:text-area", TextAreaAnchor)->Unit(benchmark::kMicrosecond);
  for (const auto& [name, box] : {std::pair{"FramedBox9x1184", kBox9}, std::pair{"FramedBox3x1000", kBox3}}) {
    const std::string n = name;
    benchmark::RegisterBenchmark((n + "/ours").c_str(), FramedBox, box)->Unit(benchmark::kMicrosecond);
#ifdef ORVEX_HAVE_PIXMAN
    benchmark::RegisterBenchmark((n + "/anchor:pixman").c_str(), FramedBoxPixman, box)->Unit(benchmark::kMicrosecond);
#endif
    benchmark::RegisterBenchmark((n + "/anchor:memset").c_str(), FramedBoxMemset, box)->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("CaptionRedraw/ours", CaptionRedraw)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("TickCallbacks1000/ours", TickCallbacks1000)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("TickCallbacks1000/anchor:std-list", TickStdList)->Unit(benchmark::kMicrosecond);
  return true;
}();

// ---- balloons and card faces ----

// The balloons scene's shared balloon (the scene writes its sample records):
// one content kind redrawn each iteration (the last kind is forgotten so
// the content is drawn again), or only placed again.
void BalloonRefresh(benchmark::State& state, int kind, bool place_only) {
  std::string error;
  if (ui_bench::WidgetRuntime(&error) == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  auto scene = widget_scenes::OpenScene("balloons", ui_bench::kScreenW, ui_bench::kScreenH, nullptr);
  CBalloonInfo* balloon = GetBalloonInfo();
  if (scene == nullptr || balloon == nullptr) {
    state.SkipWithError("the balloons scene could not be opened");
    return;
  }
  balloon->m_anchor = {900, 500, 60, 30};
  balloon->SetKind(kind);
  balloon->SetParam(kind == kBalloonOfficer ? static_cast<const void*>(GetPerson(5)) : GetNetUserCard(0), 0);
  balloon->SetParam(nullptr, 1);
  balloon->Refresh();
  for (auto _ : state) {
    if (!place_only) balloon->m_last_kind = kBalloonClear;
    balloon->Refresh();
    benchmark::ClobberMemory();
  }
}

void NetCardClass3(benchmark::State& state) {
  std::string error;
  COrvexDisplayManager* display = ui_bench::WidgetRuntime(&error);
  if (display == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  auto scene = widget_scenes::OpenScene("balloons", ui_bench::kScreenW, ui_bench::kScreenH, nullptr);
  COrvexSurface* face = NewOwnedSurface(256 + 24, 360 + 20, display->m_p_allocator);
  if (scene == nullptr || face == nullptr) {
    state.SkipWithError("the card fixture could not be had");
    return;
  }
  for (auto _ : state) {
    DrawNetCard(display->m_p_allocator, 3, 450, 3, face, 1);
    benchmark::ClobberMemory();
  }
  DeleteSurface(face);
}

#ifdef ORVEX_HAVE_PIXMAN
// The class-3 face's largest single cost: the 360 x 512 portrait composited
// bilinearly into 256 x 327.
void NetCardPortraitPixman(benchmark::State& state) {
  std::vector<uint32_t> portrait(360u * 512u);
  for (size_t i = 0; i < portrait.size(); ++i) portrait[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, 360, 512, portrait.data(), 360 * 4);
  SetBilinearScale(src, 360.0 / 256.0, 360.0 / 256.0);
  TimePixmanComposite(state, PIXMAN_OP_SRC, src, 256, 327, 0xFF203040u, false);
}
#endif

[[maybe_unused]] const bool kBalloonRowsRegistered = [] {
  benchmark::RegisterBenchmark("BalloonRefreshKind0/ours", BalloonRefresh, kBalloonOfficer, false)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BalloonRefreshKind20/ours", BalloonRefresh, kBalloonCardSkills, false)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BalloonPlaceOnly/ours", BalloonRefresh, kBalloonOfficer, true)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("NetCardClass3/ours", NetCardClass3)->Unit(benchmark::kMicrosecond);
#ifdef ORVEX_HAVE_PIXMAN
  benchmark::RegisterBenchmark("NetCardClass3/anchor:pixman", NetCardPortraitPixman)->Unit(benchmark::kMicrosecond);
#endif
  return true;
}();

}  // namespace

// ---- painters: fitted portraits, the parameter bar, card sorting ----
namespace {

constexpr int kBenchFace = 5;

struct FitCase {
  int w, h;
};

void PortraitFit(benchmark::State& state, FitCase box) {
  COrvexDisplayManager* display = RuntimeOrSkip(state);
  if (display == nullptr) return;
  COrvexSurface* dst = NewOwnedSurface(box.w, box.h, display->m_p_allocator);
  if (dst == nullptr) {
    state.SkipWithError("no destination");
    return;
  }
  for (auto _ : state) {
    DrawPortraitFitted(kBenchFace, display->m_p_allocator, dst, 0, {0, 0, box.w, box.h});
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t{box.w} * box.h);
  DeleteSurface(dst);
}

#ifdef ORVEX_HAVE_PIXMAN
// The same scale from the cached portrait: the crop the fitted portrait
// takes (the top 360 x 360 square for 90 x 90, the whole picture for
// 252 x 358) mapped onto the box.
void PortraitFitPixman(benchmark::State& state, FitCase box) {
  if (RuntimeOrSkip(state) == nullptr) return;
  COrvexSurface* portrait = nullptr;
  int sheet = 0;
  CornerRect r;
  if (GetPortraitImage(kBenchFace, 0, GetPortraitCache(), &portrait, &sheet, &r) != kSOk || portrait == nullptr) {
    state.SkipWithError("no portrait");
    return;
  }
  const int sw = r.right - r.left;
  const int sh = box.w == box.h ? sw : r.bottom - r.top;
  pixman_image_t* src = pixman_image_create_bits(
      PIXMAN_a8r8g8b8, sw, sh, portrait->m_pixels + r.top * portrait->m_pitch + r.left, portrait->m_pitch * 4);
  SetBilinearScale(src, static_cast<double>(sw) / box.w, static_cast<double>(sh) / box.h);
  TimePixmanComposite(state, PIXMAN_OP_SRC, src, box.w, box.h, 0);
}
#endif

void ParamBarBuild(benchmark::State& state) {
  COrvexDisplayManager* display = RuntimeOrSkip(state);
  if (display == nullptr) return;
  const ParamViewLayout layout{10, 80, 2, 100, 150, 2, kParamLookSplit | kParamLookPlus | kParamLookMinus};
  const ParamCellDef cells[2] = {{280, 30, 2, 1}, {335, 30, 2, 1}};
  for (auto _ : state) {
    CParamView2 bar;
    bar.Create({840, 230, 370, 36}, display->m_p_allocator, 0x7204, 0x1000, layout, nullptr);
    bar.CreateValueCells(cells, 2);
    bar.DrawChangeArrows();
    bar.SetTitle("統率"_sj);
    bar.SetValuePair("10", "13");
    bar.SetCellText(0, "+3");
    bar.SetCellText(1, "-2");
    benchmark::ClobberMemory();
    bar.ReleaseGraphics();
  }
}

constexpr int kSortCards = 1000;

// 1000 owned cards over 100 card masters whose readings are drawn from
// kana, so most comparisons go to the collation.
bool LoadSortCards(std::string* error) {
  static bool loaded = false;
  if (loaded) return true;
  using namespace gamedata_tools;
  g_game_data.LinkAll();
  const char* const kana[] = {"か"_sj, "が"_sj, "カ"_sj, "き"_sj, "ぎ"_sj, "く"_sj, "さ"_sj, "ざ"_sj,
                              "し"_sj, "は"_sj, "ば"_sj, "ぱ"_sj, "ハ"_sj, "あ"_sj, "ー"_sj, "ゃ"_sj};
  std::mt19937 random(45);
  std::string masters;
  constexpr int kMasters = 100;
  for (int m = 0; m < kMasters; ++m) {
    std::string reading;
    for (int k = 0; k < 5; ++k) reading += kana[random() % std::size(kana)];
    NetCardBuilder b;
    b.CardId(m).Reading(reading).Cost(1 + m % 9);
    if (!b.ok()) {
      *error = b.error();
      return false;
    }
    masters += b.bytes();
  }
  std::string owned;
  for (int k = 0; k < kSortCards; ++k) {
    NetUserCardBuilder b;
    b.Identifier(1000 + k).MasterIndex(static_cast<int>(random() % kMasters));
    owned += b.bytes();
  }
  if (!ImportNetCards(&g_game_data.m_net_card, masters.data(), masters.size(), kMasters) ||
      !ImportNetUserCards(&g_game_data.m_net_user_card, owned.data(), owned.size(), kSortCards)) {
    *error = "the cards could not be imported";
    return false;
  }
  loaded = true;
  return true;
}

bool SortCardsOrSkip(benchmark::State& state) {
  std::string error;
  if (!LoadSortCards(&error)) state.SkipWithError(error.c_str());
  return error.empty();
}

std::vector<int32_t> Shuffled() {
  std::vector<int32_t> order(kSortCards);
  for (int k = 0; k < kSortCards; ++k) order[static_cast<size_t>(k)] = k;
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  return order;
}

// The comparisons one sort makes, recorded; the collation share is the
// time of the same collations alone over the time of the sort.
std::vector<std::pair<int32_t, int32_t>> g_compared;
int RecordingByReading(const void* context, const void* left, const void* right) {
  g_compared.emplace_back(*static_cast<const int32_t*>(left), *static_cast<const int32_t*>(right));
  return CompareUserCardsByReading(context, left, right);
}

void CardSortByReading(benchmark::State& state) {
  if (!SortCardsOrSkip(state)) return;
  const std::vector<int32_t> start = Shuffled();
  std::vector<int32_t> order;
  for (auto _ : state) {
    order = start;
    StableMergeSort(order.data(), order.size(), sizeof(int32_t), CompareUserCardsByReading, nullptr);
    benchmark::ClobberMemory();
  }
  // The collation share, from one sort's comparisons.
  g_compared.clear();
  order = start;
  const auto sort_begin = std::chrono::steady_clock::now();
  StableMergeSort(order.data(), order.size(), sizeof(int32_t), RecordingByReading, nullptr);
  const double sort_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - sort_begin).count();
  std::vector<std::pair<const char*, const char*>> texts;
  for (const auto& [a, b] : g_compared) {
    texts.emplace_back(GetUserCardReading(GetNetUserCard(a)), GetUserCardReading(GetNetUserCard(b)));
  }
  const auto collate_begin = std::chrono::steady_clock::now();
  int sink = 0;
  for (const auto& [a, b] : texts) sink += platform::CompareLocaleSjis(a, b);
  benchmark::DoNotOptimize(sink);
  const double collate_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - collate_begin).count();
  state.counters["collation"] = sort_s > 0 ? collate_s / sort_s : 0;
  state.counters["comparisons"] = static_cast<double>(g_compared.size());
}

void CardSortStd(benchmark::State& state) {
  if (!SortCardsOrSkip(state)) return;
  const std::vector<int32_t> start = Shuffled();
  std::vector<int32_t> order;
  for (auto _ : state) {
    order = start;
    std::stable_sort(order.begin(), order.end(),
                     [](int32_t a, int32_t b) { return CompareUserCardsByReading(nullptr, &a, &b) < 0; });
    benchmark::ClobberMemory();
  }
}

[[maybe_unused]] const bool kPaintersRegistered = [] {
  for (const auto& [name, box] :
       {std::pair{"PortraitFit90", FitCase{90, 90}}, std::pair{"PortraitFit252", FitCase{252, 358}}}) {
    const std::string n = name;
    benchmark::RegisterBenchmark((n + "/ours").c_str(), PortraitFit, box)->Unit(benchmark::kMicrosecond);
#ifdef ORVEX_HAVE_PIXMAN
    benchmark::RegisterBenchmark((n + "/anchor:pixman").c_str(), PortraitFitPixman, box)->Unit(benchmark::kMicrosecond);
#endif
  }
  benchmark::RegisterBenchmark("ParamBarBuild/ours", ParamBarBuild)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("CardSortByReading/ours", CardSortByReading)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("CardSortByReading/anchor:std-stable-sort", CardSortStd)->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace

// ---- dialog and scroll view ----
namespace {

constexpr uint32_t kListRows = 200;
constexpr int kListRowW = 524, kListRowH = 24;

// "行 N" left aligned, as the dialog scene's rows.
class TextRows final : public CRenderScrollSpriteBase {
 public:
  void RenderItem(CImageSprite* sprite, const ScrollRenderItem& item) override {
    const std::string text = std::string("行"_sj) + " " + std::to_string(item.item->index + 1);
    DrawSpriteLabelText(SpriteLabel{nullptr, kLabelLeft, 0, 0}, sprite, text.c_str());
  }
};

enum class ListMove { kOneRow, kFraction, kFull };

// A list of 200 rows in a 540 x 432 view (18 rows) of its own window.
void ScrollViewMove(benchmark::State& state, ListMove move) {
  COrvexDisplayManager* display = RuntimeOrSkip(state);
  if (display == nullptr) return;
  std::vector<ScrollItem> items(kListRows);
  for (uint32_t i = 0; i < kListRows; ++i) items[i].index = static_cast<int32_t>(i);
  ScrollSource source;
  source.row_count = kListRows;
  source.row_width = kListRowW;
  source.row_height = kListRowH;
  source.items = items.data();
  TextRows renderer;
  CWindow window;
  window.Setup(display->m_p_allocator, 1, {0, 0, 800, 600}, 0x2000, nullptr);
  CScrollView list;
  list.Create(display->m_p_allocator, 2, 0x2100, &renderer, &window, {100, 60, 540, 432}, source);
  AttachChildView(&list, &window);
  CVScrollBar* bar = list.m_p_scroll_bar;
  if (bar == nullptr || list.m_ring_size == 0) {
    state.SkipWithError("the list could not be made");
    return;
  }
  list.SetScrollPos(kListRows, 50, true);
  int32_t step = 1;
  for (auto _ : state) {
    switch (move) {
      case ListMove::kOneRow:
        // Down one row, then back: each move paints the one row that enters.
        bar->m_position = list.m_first_row = list.m_first_row + step;
        step = -step;
        list.Redraw(false);
        break;
      case ListMove::kFraction:
        bar->m_fraction = bar->m_fraction == 0 ? 10 : 0;
        list.Redraw(false);
        break;
      case ListMove::kFull:
        list.Redraw(true);
        break;
    }
    benchmark::ClobberMemory();
  }
  DetachChildView(&window, &list);
  list.ReleaseGraphics();
  window.ReleaseGraphics();
}

void DialogCreate1080(benchmark::State& state) {
  COrvexDisplayManager* display = RuntimeOrSkip(state);
  if (display == nullptr) return;
  DialogParams params;
  params.owner_allocator = display->m_p_allocator;
  params.view_id = 0x7400;
  params.title_id = 54;
  for (auto _ : state) {
    COrvexDialog dialog;
    dialog.SetParams(params);
    dialog.m_style = kDialogOkButton | kDialogCancelButton | kDialogThirdButton;
    dialog.m_help_topic = 40;
    dialog.Create();
    benchmark::ClobberMemory();
    state.PauseTiming();
    if (dialog.m_p_frame_surface == nullptr) state.SkipWithError("the dialog could not be built");
    dialog.Close();
    state.ResumeTiming();
  }
}

void AreaMemcpy(benchmark::State& state) {
  const size_t pixels = size_t{ui_bench::kScreenW} * 899;
  std::vector<uint32_t> from(pixels, 0xFF203040u), to(pixels);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), pixels * 4);
    benchmark::ClobberMemory();
  }
}

[[maybe_unused]] const bool kDialogRowsRegistered = [] {
  for (const auto& [name, move] : {std::pair{"ScrollViewOneRow/ours", ListMove::kOneRow},
                                   std::pair{"ScrollViewFraction/ours", ListMove::kFraction},
                                   std::pair{"ScrollViewFullRedraw/ours", ListMove::kFull}}) {
    benchmark::RegisterBenchmark(name, ScrollViewMove, move)->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("DialogCreate1080/ours", DialogCreate1080)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("DialogCreate1080/anchor:memcpy", AreaMemcpy)->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace

// ---- the message window: a page, a picture's fade step ----
namespace {

// One full page (3 lines of 21 cells) of kana and kanji.
const char* const kFullPage =
    "ようこそ、ここは対戦の広間である。これより三つの頁に分けて話をしよう。"_sj
    "まず一つ目、頁ごとに止まるので押して進める。さあ始める。"_sj;

// g_mesWin with its parts, open (without a frame pump its Open pumps
// nothing), for the row's life.
class OpenMessageWindow {
 public:
  explicit OpenMessageWindow(COrvexDisplayManager* display) {
    CMesWin::CreateParts(display->m_p_allocator);
    g_mesWin.Open(kMessageWindowZ);
  }
  ~OpenMessageWindow() {
    g_mesWin.Close();
    g_mesWin.ReleaseSprite();
  }
  OpenMessageWindow(const OpenMessageWindow&) = delete;
  OpenMessageWindow& operator=(const OpenMessageWindow&) = delete;
};

void MessagePage(benchmark::State& state) {
  COrvexDisplayManager* display = RuntimeOrSkip(state);
  if (display == nullptr) return;
  const OpenMessageWindow window(display);
  if (g_mesWin.text_sprite() == nullptr || g_mesWin.text_sprite()->m_p_own_surface == nullptr) {
    state.SkipWithError("the message window has no text surface");
    return;
  }
  for (auto _ : state) {
    g_mesWin.DrawPages(kFullPage);
    benchmark::ClobberMemory();
  }
}

// The message window's text layout on a bare surface of the panel's text
// size; the text must end on the page, so the window's row never waits.
void MessagePageTextArea(benchmark::State& state) {
  COrvexDisplayManager* display = RuntimeOrSkip(state);
  if (display == nullptr) return;
  const IntRect clip{2, 2, 504, 88};
  COrvexSurface* surface = NewOwnedSurface(508, 92, display->m_p_allocator);
  if (surface == nullptr) {
    state.SkipWithError("no surface");
    return;
  }
  CTextArea area;
  area.SetTarget(surface);
  area.SetFontSize(1);
  area.m_char_gap = 0;
  area.m_line_gap = 8;
  area.SetClipRect(clip);
  SetTextAreaStyle(19, &area);
  if (*area.DrawString(kFullPage) != '\0') {
    state.SkipWithError("the text is longer than a page");
    DeleteSurface(surface);
    return;
  }
  for (auto _ : state) {
    surface->Clear();
    area.m_cursor_x = clip.x;
    area.m_cursor_y = clip.y;
    area.DrawString(kFullPage);
    benchmark::ClobberMemory();
  }
  DeleteSurface(surface);
}

// Event picture 30 as ShowEventPicture shows it, drawn onto the back buffer
// each iteration: blended with the tint of a fade step (the step moves on
// 16 ms each time), or copied opaque.
void EventPictureFadeStep(benchmark::State& state, bool blend) {
  COrvexDisplayManager* display = RuntimeOrSkip(state);
  if (display == nullptr) return;
  COrvexSurface* picture = LoadImageToScratch({kEventPictureW, kEventPictureH}, EventPictureResource(30));
  COrvexSpriteScreen* screen = display->TopmostScreen();
  COrvexSprite sprite;
  if (picture == nullptr || screen == nullptr ||
      !SetupSprite(picture, &sprite, kMessagePictureZ, nullptr, blend ? 2 : 0)) {
    state.SkipWithError("event picture 30 could not be loaded");
    return;
  }
  const IntRect preset = GetMessageWindowPresetRect(1);
  SetSpriteSource(&sprite, {0, 0, kEventPictureW, kEventPictureH});
  sprite.SetRectNonVirtual({360 + preset.x, 6 + preset.y, kEventPictureW, kEventPictureH});
  if (AddSpriteToScreen(&sprite, screen)) sprite.m_p_screen = screen;
  sprite.SetVisible(true);
  int t = 0;
  for (auto _ : state) {
    if (blend) {
      sprite.m_blit.m_tint = 0x404040u | (static_cast<uint32_t>(EventPictureFadeInAlpha(t)) << 24);
      t = (t + 16) % 500;
    }
    sprite.Draw();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kEventPictureW} * kEventPictureH);
  if (sprite.m_p_screen != nullptr) {
    sprite.m_p_screen = nullptr;
    RemoveSpriteFromScreen(&sprite, screen);
  }
  sprite.Reset();
}

[[maybe_unused]] const bool kMessageRowsRegistered = [] {
  benchmark::RegisterBenchmark("MessagePage/ours", MessagePage)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("MessagePage/anchor:text-area", MessagePageTextArea)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("EventPictureFadeStep/ours", EventPictureFadeStep, true)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("EventPictureFadeStep/anchor:opaque-blit", EventPictureFadeStep, false)
      ->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace
