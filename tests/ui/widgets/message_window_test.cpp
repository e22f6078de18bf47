// The message window over the UI harness: geometry, pages and their waits,
// auto-advance by the message speed, input, the timed display, dims,
// person texts, event pictures and the faults mended (intermediate pages,
// a second close).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "data/gamedata/game_data.h"
#include "data/gamedata/message_service.h"
#include "data/resources/game_config.h"
#include "foundation/err_log.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/scratch_surfaces.h"
#include "graphics/sprites/sprite.h"
#include "graphics/text/text_area.h"
#include "platform/clock.h"
#include "platform/win_constants.h"
#include "tests/support/sha256.h"
#include "tests/support/test_allocator.h"
#include "tests/ui/widgets/message_ui_support.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/message_helpers.h"

namespace orvex::test {
namespace {

// Lines of one page: as many as the window's text area lays out.
int LinesPerPage() {
  // Surface, font, gaps and clip must match the window's text area, or the page tests would build
  // texts with the wrong number of pages. The clip leaves 2 pixels on each side: 2 + 504 + 2 = 508
  // and 2 + 88 + 2 = 92.
  COrvexSurface surface;
  EXPECT_EQ(surface.Create(508, 92, hvgl::g_hvgl_system->allocator()), 1);
  CTextArea area(&surface);
  area.SetFontSize(1);
  area.m_char_gap = 0;
  area.m_line_gap = 8;
  area.SetClipRect({2, 2, 504, 88});
  const std::string text = "1\n2\n3\n4\n5\n6\n7\n8\n9\n";
  // DrawString returns where it stopped. Each line is a digit and a line break, so a stop at
  // offset 6 means 6 / 2 = 3 lines. The text has nine lines, which is the most this can measure.
  const char* stop = area.DrawString(text.c_str());
  return static_cast<int>(stop - text.c_str()) / 2;
}

// Gives n lines of one letter each, starting over at 'a' after 26. The last has no line break, so
// Lines(3) is "a\nb\nc" and the line count is exactly n; 0 gives an empty text.
std::string Lines(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += std::string(1, static_cast<char>('a' + i % 26)) + (i + 1 < n ? "\n" : "");
  return text;
}

class MessageWindow : public MessageUiTest {
 protected:
  // The speed is a global setting that would make the pages of later tests advance by themselves,
  // so it goes back to 0.
  void TearDown() override {
    SetMessageSpeedSetting(0);
    MessageUiTest::TearDown();
  }
  // A page is waiting: the window takes clicks anywhere and input flows.
  static bool PageWaiting() {
    // All three must hold: the window catches input, the display lets it through, and the page has
    // no result yet. Input sent at other times could be lost or land after the page is done.
    return (g_mesWin.m_flags & kViewCheckedOrCatchAll) != 0 &&
           !(g_p_display_manager->m_input_flags & kInputFlagDiscard) && g_modalResult == -1;
  }
  // Calls the action in every frame of a page wait, with the frame's number
  // within that wait (1 = its first frame that takes input).
  void OnPageWaits(std::function<void(int page, int frame)> action) {
    // The counters are shared pointers because the callback outlives this call and captures by
    // value: its copies must point at the same counts from frame to frame.
    auto page = std::make_shared<int>(0);
    auto frame = std::make_shared<int>(0);
    auto waiting = std::make_shared<bool>(false);
    h_->EveryFrame([=] {
      if (!PageWaiting()) {
        *waiting = false;
        return;
      }
      // A new page is recognised by the change from not waiting to waiting, so at least one frame
      // without a wait must lie between two pages for the count to go up.
      if (!*waiting) {
        *waiting = true;
        ++*page;
        *frame = 0;
      }
      action(*page, ++*frame);
    });
  }
  // Takes a point well inside the 972 x 212 panel from the window's present position, so it holds
  // for whatever screen size is in use.
  static IntPoint PanelPoint() {
    const IntPoint p = g_mesWin.GetAbsolutePos();
    return {p.x + 500, p.y + 100};
  }
  void Click() {
    const IntPoint p = PanelPoint();
    h_->script().Click(p.x, p.y);
  }
};

TEST_F(MessageWindow, PanelAndPresetGeometry) {
  // The panel is centred across: (1024 - 972) / 2 = 26. The space below it grows with the screen:
  // 576 - 364 - 212 = 0, then 20 at 720 and 200 at 1080.
  EXPECT_EQ(GetMessageWindowRect({1024, 576}), (IntRect{26, 364, 972, 212}));
  EXPECT_EQ(GetMessageWindowRect({1280, 720}), (IntRect{154, 488, 972, 212}));
  EXPECT_EQ(GetMessageWindowRect({1920, 1080}), (IntRect{474, 668, 972, 212}));
  EXPECT_EQ(GetMessageWindowPresetRect(4, {1024, 576}), (IntRect{80, 109, 252, 358}));
  EXPECT_EQ(GetMessageWindowPresetRect(0, {1920, 1080}), (IntRect{780, 256, 360, 512}));
  // Preset -1 stands for preset 0, while 6 gives an empty rectangle, which the person texts use to
  // leave out the portrait.
  EXPECT_EQ(GetMessageWindowPresetRect(-1, {1024, 576}), GetMessageWindowPresetRect(0, {1024, 576}));
  EXPECT_EQ(GetMessageWindowPresetRect(6, {1024, 576}).w, 0);
  // The centred form splits the free height evenly: (576 - 212) / 2 = 182.
  EXPECT_EQ(GetCentredMessageRect({1024, 576}), (IntRect{26, 182, 972, 212}));
  EXPECT_EQ(EventPictureResource(0), 1304);
  // Two runs of resources: 1304 + n for the low numbers, 456 + n for the high ones, as in 456 + 30
  // = 486. Past 36 there is no picture and the result is -1.
  EXPECT_EQ(EventPictureResource(24), 1328);
  EXPECT_EQ(EventPictureResource(30), 486);
  EXPECT_EQ(EventPictureResource(36), 492);
  EXPECT_EQ(EventPictureResource(37), -1);
}

TEST_F(MessageWindow, ThreePagesWaitThreeTimesWithAnAnimatedCursor) {
  const int lines = LinesPerPage();
  ASSERT_GE(lines, 1);
  // Indexed by page number from 1, so entry 0 stays unused.
  std::vector<int> cursor_steps(4, 0);
  std::vector<bool> cursor_shown(4, true);
  auto last_frame = std::make_shared<uint32_t>(0);
  OnPageWaits([&, last_frame](int page, int frame) {
    ASSERT_LE(page, 3);
    const uint32_t now_frame = g_mesWin.m_p_cursor->m_p_image_stepper->m_frame;
    // The first frame of a page has no earlier cursor frame of that page to compare with, so steps
    // are counted from the second on.
    if (frame > 1 && now_frame != *last_frame) ++cursor_steps[page];
    *last_frame = now_frame;
    cursor_shown[page] = cursor_shown[page] && (g_mesWin.m_p_cursor->m_flags & kSpriteVisible) != 0;
    if (frame == 30) Click();  // 30 frames of 16 ms: the cursor stepped twice
  });
  ShowMessageAndWait(Lines(lines * 3).c_str(), nullptr, 1, 0);
  for (int page = 1; page <= 3; ++page) {
    EXPECT_EQ(cursor_steps[page], 2) << page;
    EXPECT_TRUE(cursor_shown[page]) << page;
  }
  // Each of the three clicks that ended a page played the sound once.
  EXPECT_EQ(Sounds(), (std::vector<std::string>(3, "PlaySoundEffect 12")));
  EXPECT_FALSE(g_mesWin.IsShownOpen());
}

TEST_F(MessageWindow, AutoAdvanceByMessageSpeed) {
  // For speeds 3, 5 and 9 the upper bound leaves 115 ms for frames past the earliest end. Speed 0
  // has no upper bound because the page does not end by itself.
  const struct {
    int speed;
    uint32_t after, at_most;  // ms from the page's start
  } rows[] = {{3, 2001, 2116}, {5, 1, 116}, {9, 1, 116}, {0, 7000, 0xFFFFFFFF}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.speed);
    ResetDoubles();
    h_->Reset();
    // At 16 ms a frame, 450 frames are 7200 ms, enough to show that speed 0 waits beyond 7000. The
    // other rows get 1000 frames, far more than they need, so a quit would show as a time over the
    // limit.
    h_->QuitAt(row.speed == 0 ? 450 : 1000);  // speed 0: only the quit ends it
    SetMessageSpeedSetting(row.speed);
    // Opened before the clock is read, so that only the page itself is timed.
    g_mesWin.Open(kMessageWindowZ);
    const uint32_t start = platform::Clock::NowMs();
    g_mesWin.ShowText(1, "x", nullptr, 0, 0);
    const uint32_t took = platform::Clock::NowMs() - start;
    EXPECT_GE(took, row.after);
    EXPECT_LE(took, row.at_most);
    // A page that advances by itself plays the sound as a click does; one ended by the quit does
    // not.
    EXPECT_EQ(Sounds().size(), row.speed == 0 ? 0u : 1u);
    g_mesWin.Close();
  }
}

TEST_F(MessageWindow, InputThatEndsAPage) {
  // Mouse input ends a page with the sound, keys end it silently, and a key without a meaning here
  // does neither.
  const struct {
    const char* name;
    std::function<void(InputScript&, IntPoint)> input;
    bool ends;
    int sounds;
  } rows[] = {
      {"Click", [](InputScript& s, IntPoint p) { s.Click(p.x, p.y); }, true, 1},
      {"ClickOutsideThePanel", [](InputScript& s, IntPoint) { s.Click(10, 10); }, true, 1},
      {"RightClick", [](InputScript& s, IntPoint p) { s.MoveTo(p.x, p.y).RightDown().RightUp(); }, true, 1},
      {"Enter", [](InputScript& s, IntPoint) { s.KeyDown(platform::VK_RETURN).KeyUp(platform::VK_RETURN); }, true, 0},
      {"Space", [](InputScript& s, IntPoint) { s.KeyDown(platform::VK_SPACE).KeyUp(platform::VK_SPACE); }, true, 0},
      {"Escape", [](InputScript& s, IntPoint) { s.KeyDown(platform::VK_ESCAPE).KeyUp(platform::VK_ESCAPE); }, true, 0},
      {"OtherKey", [](InputScript& s, IntPoint) { s.KeyDown('A').KeyUp('A'); }, false, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ResetDoubles();
    h_->Reset();
    h_->QuitAt(100);
    OnPageWaits([this, &row](int, int frame) {
      // Sent in the first frame only, so a row's input arrives once and the sound count belongs to
      // that one input.
      if (frame == 1) row.input(h_->script(), PanelPoint());
    });
    ShowMessageAndWait("x", nullptr, 1, 0);
    // The quit comes at frame 100. Fewer frames mean that the input ended the page, and the 'A'
    // row must run into the quit.
    EXPECT_EQ(h_->frames() < 100, row.ends);
    EXPECT_EQ(static_cast<int>(Sounds().size()), row.sounds);
  }
}

TEST_F(MessageWindow, TouchSlideSwallowsTheNextClickATapAdvances) {
  OnPageWaits([this](int, int frame) {
    InputScript& s = h_->script();
    const IntPoint p = PanelPoint();
    if (frame == 1) {
      RoutedInput touch;
      touch.m_x = p.x;
      touch.m_y = p.y;
      // The gesture marks where the finger came down. The release 20 pixels further on counts as a
      // slide, so its click is swallowed and the page stays.
      g_mesWin.OnGestureNotify(touch);
      s.FromTouch(true).MoveTo(p.x + 20, p.y).LeftDown().LeftUp();
      EXPECT_EQ(g_modalResult, -1) << "a finger that slid does not advance";
      RoutedInput tap;
      tap.m_x = p.x + 20;
      tap.m_y = p.y;
      // A second gesture sets a new starting point. The release is then 5 pixels away in each
      // direction, near enough for a tap; measured from the first touch it would be 25.
      g_mesWin.OnGestureNotify(tap);
      s.MoveTo(p.x + 25, p.y + 5).LeftDown().LeftUp().FromTouch(false);
      EXPECT_EQ(g_modalResult, 1) << "a tap advances";
    }
  });
  ShowMessageAndWait("x", nullptr, 1, 0);
  EXPECT_LT(h_->frames(), 100);
}

TEST_F(MessageWindow, TimedDisplayIgnoresInputAndZeroTimePumpsOneFrame) {
  // Clicks in each frame that shows the window, so a timed display that took input would end early
  // and play a sound.
  h_->EveryFrame([this] {
    if (g_mesWin.IsShownOpen()) Click();
  });
  g_mesWin.Open(kMessageWindowZ);
  uint32_t start = platform::Clock::NowMs();
  g_mesWin.ShowText(0, "x", nullptr, 3000, 0);
  const uint32_t took = platform::Clock::NowMs() - start;
  EXPECT_GE(took, 3000u);
  // One step is a 16 ms frame and a 1 ms sleep, so the display may run over by less than 17 ms.
  EXPECT_LT(took, 3000u + 17u) << "one frame and a 1 ms sleep per step";
  EXPECT_TRUE(Sounds().empty()) << "clicks are ignored";
  const int frames = h_->frames();
  g_mesWin.ShowText(0, "x", nullptr, 0, 0);
  EXPECT_EQ(h_->frames(), frames + 1);
  g_mesWin.Close();
}

TEST_F(MessageWindow, NestedDimsEndWithOneFade) {
  COrvexScreenEffect& effect = h_->display()->TopmostScreen()->m_effects[kMessageDimEffect];
  std::vector<uint32_t> counts{effect.m_nesting};
  // Records the nesting only when it differs from the last entry. It also runs by hand after the
  // calls, since a change made after the last frame would otherwise be missed.
  const auto note = [&] {
    if (counts.back() != effect.m_nesting) counts.push_back(effect.m_nesting);
  };
  h_->EveryFrame(note);
  BeginScreenDim();
  // The last argument asks for a dim of the text's own. It raises the count from 1 to 2 and brings
  // it back to 1, so only the outer end reaches 0 and starts the fade.
  g_mesWin.ShowText(0, "inner", nullptr, 0, 1);
  note();
  EndScreenDim(nullptr);
  note();
  EXPECT_EQ(counts, (std::vector<uint32_t>{0, 1, 2, 1, 0}));
  EXPECT_EQ(effect.m_to, 0);
  EXPECT_EQ(effect.m_blit.m_const_depth, 500u) << "a 500 ms fade back";
}

// A zeroed record with the index in the low 12 bits of the first word, the face from bit 2 of the
// word at 60, and two letters at 9 that the zeros behind them terminate.
class TestPerson {
 public:
  TestPerson(int index, int face) : record_(264, 0) {
    const uint32_t key = static_cast<uint32_t>(index) & 0xFFF;
    std::memcpy(record_.data(), &key, 4);
    const uint32_t word = (static_cast<uint32_t>(face) & 0xFFF) << 2;
    std::memcpy(record_.data() + 60, &word, 4);
    std::memcpy(record_.data() + 9, "AB", 2);
    person_.Attach(record_.data());
  }
  const CPerson* get() const { return &person_; }

 private:
  std::vector<uint8_t> record_;
  CPerson person_;
};

// Hashes full rows by pitch, including pixels past the visible width, so two hashes compare fairly
// only for surfaces of the same pitch and height.
std::string SurfaceSha(const COrvexSurface* s) {
  return Sha256Hex(reinterpret_cast<const uint8_t*>(s->m_pixels),
                   static_cast<size_t>(s->m_pitch) * static_cast<size_t>(s->m_height) * 4);
}

TEST_F(MessageWindow, PersonTextsPortraitAndNamePlate) {
  struct Shown {
    bool portrait;
    bool name;
    IntRect rect;
    std::string work;
  };
  // The state is copied while the window is still open. The portrait surface is kept as a hash
  // because the next call draws over it.
  const auto show = [this](const TestPerson& p, int preset, int face) {
    g_mesWin.Open(kMessageWindowZ);
    g_mesWin.ShowPersonText(0, "x", 0, p.get(), preset, face);
    // A sprite counts as shown only if it is flagged visible and also sits on a screen.
    Shown s{(g_mesWin.m_p_portrait->m_flags & kSpriteVisible) != 0 && g_mesWin.m_p_portrait->m_p_screen != nullptr,
            (g_mesWin.m_p_name->m_flags & kSpriteVisible) != 0 && g_mesWin.m_p_name->m_p_screen != nullptr,
            g_mesWin.m_p_portrait->GetAbsoluteRect(), SurfaceSha(g_mesWin.m_p_portrait->m_p_own_surface)};
    g_mesWin.Close();
    return s;
  };
  // Index 1500 fits the 12 bits but is outside the range of persons the window accepts, so neither
  // portrait nor name appears.
  const Shown out_of_range = show(TestPerson(1500, 3), 0, -1);
  EXPECT_FALSE(out_of_range.portrait);
  EXPECT_FALSE(out_of_range.name);
  // Preset 6 has no width, which drops the portrait but keeps the name plate.
  const Shown no_portrait = show(TestPerson(7, 3), 6, -1);
  EXPECT_FALSE(no_portrait.portrait);
  EXPECT_TRUE(no_portrait.name);
  const Shown own = show(TestPerson(7, 3), 0, -1);
  // This person's own face is 9, but face 3 is passed in. The same hash as for the person with
  // face 3 shows both that a given face wins and that -1 falls back to the person's own.
  const Shown given = show(TestPerson(7, 9), 0, 3);
  ASSERT_TRUE(own.portrait) << "the sample tree has portrait 3";
  EXPECT_TRUE(own.name);
  EXPECT_EQ(own.rect, GetMessageWindowPresetRect(0));
  EXPECT_EQ(own.work, given.work) << "face -1 is the person's own face";
  const Shown default_preset = show(TestPerson(7, 3), -1, -1);
  EXPECT_EQ(default_preset.rect, GetMessageWindowPresetRect(0)) << "preset -1 is preset 0";
  const Shown preset4 = show(TestPerson(7, 3), 4, -1);
  EXPECT_EQ(preset4.rect, GetMessageWindowPresetRect(4));
}

TEST_F(MessageWindow, EventPictureFadesAndMissingPictures) {
  // The rows fit a squared curve over 500 ms with fractions cut off. At 100 ms, 0.8 squared is
  // 0.64: fading out gives 64 * 0.64 = 40.96, so 40, and fading in 64 * 0.36 = 23.04, so 23.
  const struct { int t, in, out; } rows[] = {{0, 0, 64}, {100, 23, 40}, {250, 48, 16}, {500, 64, 0}};
  for (const auto& r : rows) {
    EXPECT_EQ(EventPictureFadeInAlpha(r.t), r.in) << r.t;
    EXPECT_EQ(EventPictureFadeOutAlpha(r.t), r.out) << r.t;
  }
  COrvexSprite sprite;
  // Taken before the three refused pictures and compared after them: none may pump a frame.
  const int frames = h_->frames();
  ShowEventPicture(&sprite, 37);
  EXPECT_EQ(sprite.m_p_screen, nullptr);
  // A load that fails: no scratch surface to load into.
  COrvexSurface* scratch = g_scratch_surfaces[2];
  // Event pictures load into scratch surface 2. The slot is emptied for this one call only and
  // refilled at once, since the surfaces are shared.
  g_scratch_surfaces[2] = nullptr;
  ShowEventPicture(&sprite, 30);
  g_scratch_surfaces[2] = scratch;
  EXPECT_EQ(sprite.m_p_screen, nullptr);
  // Picture 1 (resource 1305) is an entry without data: refused with a
  // clear error instead of showing what the scratch surface held.
  std::vector<std::string> log;
  SetErrLogTapForTesting([&log](const char* text) { log.push_back(text); });
  ShowEventPicture(&sprite, 1);
  // The tap writes into a local vector, so it is removed as soon as the call is done.
  SetErrLogTapForTesting({});
  EXPECT_EQ(sprite.m_p_screen, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"raw image 1305: shorter than its 532 x 400 pixels\n"}));
  EXPECT_EQ(h_->frames(), frames) << "nothing was shown, nothing faded";
  // Picture 30 of the sample tree (resource 486) fades in over 500 ms:
  // one frame per step, then the neutral tint and one more frame.
  std::vector<int> alphas;
  // The top byte of the tint is the alpha. Frames before the sprite reaches the screen are left
  // out, so the first entry is the start of the fade.
  h_->EveryFrame([&] {
    if (sprite.m_p_screen != nullptr) alphas.push_back(static_cast<int>(sprite.m_blit.m_tint >> 24));
  });
  const uint32_t start = platform::Clock::NowMs();
  ShowEventPicture(&sprite, 30);
  ASSERT_NE(sprite.m_p_screen, nullptr);
  EXPECT_EQ(sprite.m_blit.m_p_source, g_scratch_surfaces[2]);
  // Preset 1's portrait is at 474, 256 and 360 wide, so the picture begins at its right edge, x =
  // 834, and 6 pixels lower.
  EXPECT_EQ(sprite.GetAbsoluteRect(), (IntRect{474 + 360, 256 + 6, 532, 400})) << "beside preset 1's portrait";
  EXPECT_EQ(sprite.m_blit.m_tint, kSpriteTintNeutral);
  EXPECT_GE(platform::Clock::NowMs() - start, 500u);
  ASSERT_GE(alphas.size(), 3u);
  EXPECT_EQ(alphas.front(), 0);
  EXPECT_TRUE(std::is_sorted(alphas.begin(), alphas.end()));
  // 0x40 is 64, the end value of the fade in table above.
  EXPECT_EQ(alphas.back(), 0x40);
  const uint32_t pixel = g_scratch_surfaces[2]->m_pixels[0];
  HideEventPicture(&sprite);
  EXPECT_EQ(sprite.m_p_screen, nullptr);
  EXPECT_NE(pixel, 0u) << "the picture was read";
}

TEST_F(MessageWindow, IntermediatePagesWaitForInputAfterACallWithoutWait) {
  const int lines = LinesPerPage();
  // With speed 0 no page advances by itself, so the clicks alone can end them before the quit at
  // 400.
  SetMessageSpeedSetting(0);
  h_->QuitAt(400);
  OnPageWaits([this](int, int frame) {
    if (frame == 2) Click();
  });
  g_mesWin.Open(kMessageWindowZ);
  // This call does not wait. It comes first so that a no-wait state left behind would show in the
  // next call as a page passing without its click.
  g_mesWin.ShowText(0, "first", nullptr, 0, 0);
  g_mesWin.ShowText(1, Lines(lines * 2).c_str(), nullptr, 0, 0);
  g_mesWin.Close();
  EXPECT_LT(h_->frames(), 20) << "each page ended on its click";
  EXPECT_EQ(Sounds().size(), 2u);
}

TEST_F(MessageWindow, SecondCloseLeavesAnotherWindowsInputRoot) {
  COrvexDisplayManager* dm = h_->display();
  CView before;
  dm->m_p_modal_root = &before;
  g_mesWin.Open(kMessageWindowZ);
  EXPECT_EQ(dm->m_p_modal_root, &g_mesWin);
  // If a second open saved the input root again, it would save the message window itself and the
  // close below could not bring back the earlier root.
  g_mesWin.Open(kMessageWindowZ);  // open: nothing happens
  g_mesWin.Close();
  EXPECT_EQ(dm->m_p_modal_root, &before);
  CView other;
  dm->m_p_modal_root = &other;
  // The window is already closed, so this must not write the saved root over the one set since.
  g_mesWin.Close();
  EXPECT_EQ(dm->m_p_modal_root, &other);
  // Both views are locals; the shared display must not keep a pointer to one after the test.
  dm->m_p_modal_root = nullptr;
}

TEST_F(MessageWindow, ShowTextOpensAClosedWindowAndFailedPartsShowNothing) {
  g_mesWin.ShowText(0, "x", nullptr, 0, 0);
  EXPECT_TRUE(g_mesWin.IsShownOpen());
  EXPECT_EQ(h_->display()->m_p_modal_root, &g_mesWin);
  g_mesWin.Close();
  g_mesWin.ReleaseSprite();
  // Creation fails at different points, from the very first allocation to a later one, leaving
  // different sets of parts behind.
  for (int fail_after : {0, 1, 3, 6}) {
    SCOPED_TRACE(fail_after);
    TestAllocator failing;
    failing.FailAfter(fail_after);
    CMesWin::CreateParts(&failing);
    ShowMessageAndWait("x", nullptr, 0, 0);
    // The question would otherwise wait for an answer. The limit is counted from the present frame
    // because the harness is not reset between passes.
    h_->QuitAt(h_->frames() + 5);
    EXPECT_EQ(AskYesNo("q"), 0) << "the harness's quit ends the question";
    g_mesWin.ReleaseSprite();
    // Parts made before the failure must be given back too, and before this pass's allocator goes
    // out of scope.
    EXPECT_EQ(failing.LiveBlocks(), 0);
  }
}

TEST_F(MessageWindow, ClickShowsTheNextPageInTheNextPresentedFrame) {
  const int lines = LinesPerPage();
  // The text area on a 1920 x 1080 screen: the panel's corner at 474, 668 plus 244, 64 inside it,
  // with the size LinesPerPage measures.
  const IntRect text{474 + 244, 668 + 64, 508, 92};
  const auto region = [this, text] {
    const COrvexSurface& b = h_->display()->m_back_buffer;
    std::vector<uint32_t> px;
    for (int y = text.y; y < text.y + text.h; ++y) {
      for (int x = text.x; x < text.x + text.w; ++x) px.push_back(b.m_pixels[y * b.m_pitch + x]);
    }
    return px;
  };
  std::vector<uint32_t> first, after;
  OnPageWaits([&](int page, int frame) {
    if (page == 1 && frame == 1) {
      first = region();
      Click();
      // The copy is taken exactly one frame after the click, so a page that appeared a frame late
      // would still show the old text and compare equal.
      h_->At(h_->frames() + 1, [&] { after = region(); });
    }
    if (page == 2 && frame == 1) Click();
  });
  // One line more than fits puts a single line on page two, which must look different from the
  // full first page.
  ShowMessageAndWait(Lines(lines + 1).c_str(), nullptr, 1, 0);
  // An empty copy would differ from the first page as well, so the capture must be shown to have
  // run before comparing.
  ASSERT_FALSE(after.empty());
  EXPECT_NE(first, after) << "the second page is on screen in the frame after the click";
}

}  // namespace
}  // namespace orvex::test
