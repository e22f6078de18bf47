// The text field over the UI harness: editing through scripted keys and
// characters (guard bytes around every caller buffer), the layout walk
// beside the text area, the input modes, the caret, the input method's
// records, and the text focus through the landed router.
#include <gtest/gtest.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/display/display_manager.h"
#include "graphics/surface/sse2.h"
#include "graphics/text/text_area.h"
#include "graphics/view/view_event.h"
#include "graphics/view/window.h"
#include "platform/cp932.h"
#include "platform/sj.h"
#include "platform/text_input.h"
#include "platform/win_constants.h"
#include "foundation/err_log.h"
#include "foundation/sjis_string.h"
#include "tests/support/doubles/doubles.h"
#include "tests/support/ui_harness.h"
#include "tests/support/ui/harness_test.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/dialog.h"
#include "ui/widgets/ime_input.h"

namespace orvex::test {
namespace {

// Sixteen bytes on each side let an overrun of several bytes land in memory the test owns, where
// GuardsIntact can see it, instead of in an unrelated heap block.
constexpr int kGuard = 16;
// The value is not zero, so a stray terminator written one byte too far shows up as well as stray
// text does.
constexpr char kGuardByte = static_cast<char>(0xA5);

// A caller buffer of `capacity` bytes between two guard runs.
struct GuardedBuffer {
  // Text longer than the capacity is cut without regard to character boundaries, and text that
  // fills the capacity leaves no terminator. A case that wants a terminated string asks for a byte
  // more than the text, as 17 for 16 bytes. The vector keeps its size after construction, so
  // pointers and spans into it stay valid while the buffer lives.
  explicit GuardedBuffer(int capacity, const std::string& text = "")
      : bytes(static_cast<size_t>(capacity + 2 * kGuard), kGuardByte), capacity(capacity) {
    std::memset(data(), 0, static_cast<size_t>(capacity));
    std::memcpy(data(), text.data(), std::min(text.size(), static_cast<size_t>(capacity)));
  }
  char* data() { return bytes.data() + kGuard; }
  std::span<char> span() { return {data(), static_cast<size_t>(capacity)}; }
  // Walks inward from both ends at once. With a capacity of 17 the vector holds 49 bytes: 0 to 15
  // are the front guard, 16 to 32 belong to the caller, and 33 to 48 are the back guard.
  bool GuardsIntact() const {
    for (int i = 0; i < kGuard; ++i) {
      if (bytes[static_cast<size_t>(i)] != kGuardByte) return false;
      if (bytes[bytes.size() - 1 - static_cast<size_t>(i)] != kGuardByte) return false;
    }
    return true;
  }
  // The search for the terminator is bounded by the capacity, so a field that filled the whole
  // buffer gives a string of full length and the guard bytes are not read as text.
  std::string Text() { return std::string(data(), strnlen(data(), static_cast<size_t>(capacity))); }
  std::vector<char> bytes;
  int capacity;
};

// Records the click and cancel events that reach the window.
struct Window : CWindow {
  // Keeps a copy of whatever event arrives, in order, and does not pass it on to CWindow::OnEvent.
  // Filtering by type and id is left to Clicks.
  int OnEvent(const ViewEvent& e) override {
    events.push_back(e);
    return 0;
  }
  // The conditional takes the whole comparison before it, so an event adds one only when both its
  // type and its id match. Returning a count rather than a flag lets a test tell a single press
  // from a doubled one.
  int Clicks(int32_t id) const {
    int n = 0;
    for (const ViewEvent& e : events) n += e.m_type == kViewEventClick && e.m_id == id ? 1 : 0;
    return n;
  }
  std::vector<ViewEvent> events;
};

// The observer is a plain function with no place for test state, so the drawn strings go to a
// global. SetUp empties it, which keeps one test's strings out of the next.
std::vector<std::string> g_drawn;
void RecordDrawn(const CTextArea&, const char* text) { g_drawn.emplace_back(text); }

class TextInputBase : public UiHarnessTest {
 public:
  // The cases' actions reach the harness through the fixture.
  using UiHarnessTest::h_;
  void SetUp() override {
    UiHarnessTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function. Without this check the
    // lines below would go on to use a harness that may not have been built.
    if (HasFatalFailure()) return;
    window_.Setup(h_->allocator(), 1, {0, 0, 1920, 1080}, 0x2000, nullptr);
    window_.Open();
    // The conversion and sentence modes are static state that outlives a test, so each test starts
    // from zero instead of from what the last one left.
    platform::TextInput::SetModes(0, 0);
    g_drawn.clear();
  }
  void TearDown() override {
    SetTextDrawObserver(nullptr);
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so the harness may be null
    // here. The observer above is cleared first because it must go in either case.
    if (h_ == nullptr) return;
    // The fields have the window as their parent and sit among its children, so they are detached
    // and destroyed before it closes and gives up its graphics.
    DestroyFields();
    window_.Close();
    window_.ReleaseGraphics();
  }
  // A field in the window (attached before the window shows it).
  CIMEInput* Make(GuardedBuffer* buffer, int size, const IntRect& rect, int mode = 0, bool full_width = false,
                  bool multi_line = false, int32_t id = 0x300) {
    // Fields are held through pointers, so the address returned to the test stays good when the
    // vector grows with later calls. It ends with DestroyFields or an erase from fields_.
    fields_.push_back(std::make_unique<CIMEInput>());
    CIMEInput* f = fields_.back().get();
    // The field edits the caller's span in place. The size passed here is a separate limit, which
    // the field lowers when the span has no room for the terminator as well. Trimming of over-long
    // text and the log message about a field that is too small also come from making the field.
    f->Create(h_->allocator(), id, 0x2100, rect, mode, buffer->span(), size, multi_line, &window_, full_width);
    AttachChildView(f, &window_);
    f->AttachSprites();
    return f;
  }
  // Fields leave the window before they go.
  void DestroyFields() {
    for (auto& f : fields_) DetachChildView(&window_, f.get());
    fields_.clear();
  }
  // The release is sent with the press, so no key stays held for the next step. Shift+Tab has to
  // be spelled out by hand because Shift must be down around the Tab.
  void Key(int vk) { h_->script().KeyDown(vk).KeyUp(vk); }
  CView* Focus() const { return h_->display()->GetTextFocus(); }

  Window window_;
  // Declared after window_, so that even without DestroyFields the fields would be destroyed
  // before the window they point to.
  std::vector<std::unique_ptr<CIMEInput>> fields_;
};

class TextInputEditing : public TextInputBase {};
class TextInputFocus : public TextInputBase {};

// ---- table B ----

TEST_F(TextInputEditing, SingleLineTable) {
  struct Case {
    const char* name;
    // The text before editing: `fill` cells of 'a' short of the limit by
    // `left`, then `tail`.
    int left;
    std::string tail;
    std::function<void(TextInputEditing*)> act;
    std::string expected_tail;  // after the 'a' run
    int caret_from_end;         // the caret, counted back from the text's end
    // With the full-width flag, when it differs: there a full limit in
    // cells leaves bytes free.
    const char* expected_tail_full = nullptr;
  };
  // Two limits are at work: 16 bytes in a plain field and 8 cells in a full-width one. A
  // double-byte character takes two cells, while a half-width kana and its voiced mark share one.
  // At the limit, \xDE after \xB6 would be byte 17 in a plain field and is refused. In a
  // full-width field it adds no cell, so the text grows to 9 bytes.
  const Case table[] = {
      {"double-byte, one cell left", 1, "", [](TextInputEditing* t) { t->h_->script().Type("あ"_sj); }, "", 0},
      {"half-width, one cell left", 1, "", [](TextInputEditing* t) { t->h_->script().Type("b"); }, "b", 0},
      {"voiced mark at the limit", 0, "\xB6", [](TextInputEditing* t) { t->h_->script().Type("\xDE"); }, "\xB6", 0,
       "\xB6\xDE"},
      {"plain byte at the limit", 0, "\xB6", [](TextInputEditing* t) { t->h_->script().Type("c"); }, "\xB6", 0},
      {"backspace after a double-byte character", 4, "xあ"_sj, [](TextInputEditing* t) { t->Key(platform::VK_BACK); },
       "x", 0},
      {"left from after a double-byte character", 4, "xあ"_sj, [](TextInputEditing* t) { t->Key(platform::VK_LEFT); },
       "xあ"_sj, 2},
      {"delete on a lead byte", 2, "xあy"_sj,
       [](TextInputEditing* t) {
         t->Key(platform::VK_LEFT);
         t->Key(platform::VK_LEFT);
         t->Key(platform::VK_DELETE);
       },
       "xy", 1},
      {"left and right over a voiced pair", 5, "\xB6\xDEz",
       [](TextInputEditing* t) {
         t->Key(platform::VK_LEFT);
         t->Key(platform::VK_LEFT);
         t->Key(platform::VK_RIGHT);
       },
       "\xB6\xDEz", 1},
      {"backspace over a voiced pair", 5, "\xB6\xDE", [](TextInputEditing* t) { t->Key(platform::VK_BACK); }, "", 0},
  };
  for (bool full_width : {false, true}) {
    for (const Case& c : table) {
      SCOPED_TRACE(std::string(c.name) + (full_width ? ", full-width" : ""));
      const int limit = full_width ? 8 : 16;
      const int tail_cells = GetTextCellCount(c.tail.c_str());
      // The filler brings the text to exactly `left` cells below the limit. For "xあ" with 4 left,
      // the tail is 3 cells, which gives 16 - 4 - 3 = 9 letters, or 8 - 4 - 3 = 1 in the
      // full-width pass.
      const int run = limit - c.left - tail_cells;
      // A negative run would turn into a huge length in the size_t cast below.
      ASSERT_GE(run, 0);
      const std::string initial = std::string(static_cast<size_t>(run), 'a') + c.tail;
      GuardedBuffer buffer(17, initial);
      CIMEInput* f = Make(&buffer, 16, {100, 100, 200, 36}, 0, full_width);
      f->SetFocus();
      c.act(this);
      const std::string tail = full_width && c.expected_tail_full != nullptr ? c.expected_tail_full : c.expected_tail;
      const std::string expected = std::string(static_cast<size_t>(run), 'a') + tail;
      EXPECT_EQ(buffer.Text(), expected);
      // The caret is a byte offset, not a character index. After Left over あ it stands 2 below the
      // text's length.
      EXPECT_EQ(f->m_caret, static_cast<int32_t>(expected.size()) - c.caret_from_end);
      EXPECT_TRUE(buffer.GuardsIntact());
      // The field writes into this pass's buffer, so it is destroyed while that buffer still
      // exists. This also clears the place for the next field, which uses the same rectangle.
      DestroyFields();
    }
  }
}

TEST_F(TextInputEditing, PasswordShowsOneStarPerByte) {
  GuardedBuffer buffer(13, "a漢"_sj);
  // The observer goes in before the field is made, because the stars are drawn as part of making
  // it, with no focus or key needed. The text is one single-byte and one double-byte character, so
  // three bytes give three stars.
  SetTextDrawObserver(RecordDrawn);
  Make(&buffer, 12, {100, 100, 200, 36}, kImeModePassword);
  ASSERT_FALSE(g_drawn.empty());
  EXPECT_EQ(g_drawn.back(), "***");
}

TEST_F(TextInputEditing, TabEnterAndTheFocusChain) {
  GuardedBuffer a(17), b(17), c(17);
  CIMEInput* fa = Make(&a, 16, {100, 100, 200, 36});
  CIMEInput* fb = Make(&b, 16, {100, 150, 200, 36});
  CIMEInput* fc = Make(&c, 16, {100, 200, 200, 36});
  // No next field: the focus stays.
  fa->SetFocus();
  Key(platform::VK_TAB);
  EXPECT_EQ(Focus(), fa);
  // The links are set by hand and in both directions: Tab follows m_p_next_field, and Shift+Tab
  // follows m_p_prev_field.
  fa->m_p_next_field = fb;
  fb->m_p_prev_field = fa;
  Key(platform::VK_TAB);
  EXPECT_EQ(Focus(), fb);
  h_->script().KeyDown(platform::VK_SHIFT).KeyDown(platform::VK_TAB).KeyUp(platform::VK_TAB).KeyUp(platform::VK_SHIFT);
  EXPECT_EQ(Focus(), fa);
  // Enter gives the focus back to the field that had it before.
  fc->SetFocus();
  EXPECT_EQ(fc->m_p_prev_focus, fa);
  EXPECT_FALSE(fa->m_p_caret->m_flags & kSpriteVisible) << "the field left behind stops blinking";
  Key(platform::VK_RETURN);
  EXPECT_EQ(Focus(), fa);
  EXPECT_TRUE(fa->m_p_caret->m_flags & kSpriteVisible);
  // Enter does not swing back and forth between two fields: the second one ends editing and does
  // not return to fc.
  Key(platform::VK_RETURN);
  EXPECT_EQ(Focus(), nullptr);
}

TEST_F(TextInputEditing, ScrollStartOnATrailByteDrawsTheCharacterHalfOutside) {
  // 90 wide: 6 columns, scrolling (limit 16 cells > 90 pixels).
  GuardedBuffer buffer(17, "あいうabc"_sj);
  CIMEInput* f = Make(&buffer, 16, {100, 100, 90, 36});
  ASSERT_EQ(f->m_scrolling, 1);
  f->SetFocus();
  Key(platform::VK_END);
  // The text is 9 columns long and 6 fit, so End scrolls by 9 - 6 = 3. The kana take bytes 0-1,
  // 2-3 and 4-5, which puts byte 3 in the middle of い.
  ASSERT_EQ(f->m_scroll_start, 3) << "the trail byte of the second kana";
  const COrvexSurface* s = f->m_p_text_sprite->m_p_own_surface;
  // Tells whether any pixel in the columns x0 up to, but not including, x1 has a nonzero top byte,
  // over the height of one text line. It reads the sprite's own surface, so it also sees what the
  // sprite does not show.
  auto inked = [&](int x0, int x1) {
    for (int y = f->m_inner.y; y < f->m_inner.y + kImeCellHeight; ++y) {
      for (int x = x0; x < x1; ++x) {
        if ((s->m_pixels[static_cast<size_t>(y) * static_cast<size_t>(s->m_pitch) + static_cast<size_t>(x)] >> 24) != 0)
          return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(inked(f->m_inner.x - 10, f->m_inner.x)) << "the left half, outside the inner rectangle";
  EXPECT_TRUE(inked(f->m_inner.x, f->m_inner.x + 10)) << "the right half, inside";
  EXPECT_EQ(f->m_p_text_sprite->m_blit.m_src_x, f->m_inner.x) << "the sprite shows only the inner rectangle";
}

TEST_F(TextInputEditing, MultiLineCaretMovesAndKinsoku) {
  // 10 columns, 3 rows of 24 pixels, 40 bytes.
  GuardedBuffer buffer(41, std::string(25, 'a'));
  // The multi-line frame takes 28 pixels at the left and right and 20 at the top and bottom: 156 -
  // 56 = 100 gives ten columns of 10, and 112 - 40 = 72 gives three rows of 24.
  CIMEInput* f = Make(&buffer, 40, {100, 100, 156, 112}, 0, false, true);
  ASSERT_EQ(f->m_columns, 10);
  ASSERT_EQ(f->m_rows, 3);
  f->SetFocus();
  struct Step {
    int vk;
    int32_t caret;
    IntPoint at;  // the caret sprite, relative to the field
  };
  // The caret sprite stands one pixel left of its column. Offset 25 is row 2, column 5, so x = 28
  // + 5 * 10 - 1 and y = 20 + 2 * 24. Up and Down move by ten bytes here and stay put on the first
  // and last line. Home goes to the start of the whole text: from 25 it gives 0, not 20.
  const Step steps[] = {
      {platform::VK_END, 25, {28 + 50 - 1, 20 + 48}},  {platform::VK_UP, 15, {28 + 50 - 1, 20 + 24}},
      {platform::VK_UP, 5, {28 + 50 - 1, 20}},         {platform::VK_UP, 5, {28 + 50 - 1, 20}},
      {platform::VK_DOWN, 15, {28 + 50 - 1, 20 + 24}}, {platform::VK_DOWN, 25, {28 + 50 - 1, 20 + 48}},
      {platform::VK_DOWN, 25, {28 + 50 - 1, 20 + 48}}, {platform::VK_HOME, 0, {28 - 1, 20}},
  };
  for (const Step& s : steps) {
    Key(s.vk);
    EXPECT_EQ(f->m_caret, s.caret) << "key " << s.vk;
    EXPECT_EQ(f->m_p_caret->m_x, s.at.x) << "key " << s.vk;
    EXPECT_EQ(f->m_p_caret->m_y, s.at.y) << "key " << s.vk;
  }
  // A double-byte character that does not fit goes to the next line,
  // unless it may not begin one: then it stays, as the text area draws it.
  ASSERT_TRUE(CTextArea::IsLineStartForbidden("。"_sj));
  ASSERT_FALSE(CTextArea::IsLineStartForbidden("あ"_sj));
  struct Wrap {
    std::string text;
    IntPoint end;
  };
  // Nine letters leave one column free. あ moves down whole, so the caret ends at column 2 of the
  // second row, y = 20 + 24. The full stop stays and hangs out of the line, with the caret at
  // column 11 of a row of ten.
  const Wrap wraps[] = {{std::string(9, 'a') + "あ"_sj, {28 + 20 - 1, 44}},
                        {std::string(9, 'a') + "。"_sj, {28 + 110 - 1, 20}}};
  for (const Wrap& w : wraps) {
    GuardedBuffer b(41, w.text);
    CIMEInput* g = Make(&b, 40, {100, 300, 156, 112}, 0, false, true);
    EXPECT_EQ(g->m_p_caret->m_x, w.end.x) << w.text;
    EXPECT_EQ(g->m_p_caret->m_y, w.end.y) << w.text;
  }
}

TEST_F(TextInputEditing, OverLongTextIsTrimmedToWholeCharacters) {
  struct Case {
    std::string text;
    bool full_width;
    std::string kept;
  };
  // A plain cut at 16 bytes would leave half of あ after 15 letters, so the whole character goes.
  // In full-width fields 7 letters and a voiced pair make 8 cells and stay, while 8 letters
  // already fill the limit and the pair goes as a unit. A lone lead byte at the end is dropped
  // even when the text is short.
  const Case table[] = {
      {std::string(15, 'a') + "あ"_sj, false, std::string(15, 'a')},
      {std::string(7, 'a') + "あ"_sj, true, std::string(7, 'a')},
      {std::string(7, 'a') + "\xB6\xDE", true, std::string(7, 'a') + "\xB6\xDE"},
      {std::string(8, 'a') + "\xB6\xDE", true, std::string(8, 'a')},
      {"ab\x82", false, "ab"},
  };
  for (const Case& c : table) {
    GuardedBuffer buffer(32, c.text);
    Make(&buffer, 16, {100, 100, 200, 36}, 0, c.full_width);
    EXPECT_EQ(buffer.Text(), c.kept) << c.text;
    EXPECT_TRUE(buffer.GuardsIntact());
  }
}

// A field with no room for one line of text shows nothing of what it holds:
// it says so in the log when it is made, with its size; one that fits says
// nothing and shows the text.
TEST_F(TextInputEditing, FieldWithoutRoomForALineSaysSo) {
  // The sizes lie on both sides of the limit. A single-line frame takes 30 pixels of width and 16
  // of height, so 40x36 leaves exactly the 10x20 of one cell, and 39 or 35 is one short. A
  // multi-line frame takes 56 and 40, so height 60 fits and 59 does not. The 768 in the messages
  // is Make's default id, 0x300.
  const struct {
    IntRect rect;
    bool multi_line;
    const char* logged;  // nullptr: nothing logged, the text shows
  } table[] = {
      {{100, 100, 200, 36}, false, nullptr},
      {{100, 100, 200, 35},
       false,
       "text input 768: 200x35 has no room for a line of text (170x19 inside, 10x20 needed)"},
      {{100, 100, 136, 32},
       false,
       "text input 768: 136x32 has no room for a line of text (106x16 inside, 10x20 needed)"},
      {{100, 100, 40, 36}, false, nullptr},
      {{100, 100, 39, 36}, false, "text input 768: 39x36 has no room for a line of text (9x20 inside, 10x20 needed)"},
      {{100, 100, 200, 60}, true, nullptr},
      {{100, 100, 200, 59},
       true,
       "text input 768: 200x59 has no room for a line of text (144x19 inside, 10x20 needed)"},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(std::to_string(c.rect.w) + "x" + std::to_string(c.rect.h) + (c.multi_line ? " multi-line" : ""));
    std::vector<std::string> log;
    // The tap captures the local log by reference, so it is removed right after the field is made,
    // before the vector can go out of scope.
    SetErrLogTapForTesting([&](const char* text) { log.emplace_back(text); });
    GuardedBuffer buffer(17, "W");
    CIMEInput* f = Make(&buffer, 16, c.rect, 0, false, c.multi_line);
    SetErrLogTapForTesting({});
    // The lit pixels the text sprite shows.
    const CImageSprite* sprite = f->m_p_text_sprite;
    ASSERT_NE(sprite, nullptr);
    const COrvexSurface* s = sprite->m_p_own_surface;
    ASSERT_NE(s, nullptr);
    const auto& b = sprite->m_blit;
    int lit = 0;
    for (int y = b.m_src_y; y < b.m_src_y + b.m_src_h; ++y) {
      // Only the sprite's source rectangle is counted, since pixels elsewhere on the surface never
      // reach the screen.
      for (int x = b.m_src_x; x < b.m_src_x + b.m_src_w; ++x) lit += s->m_pixels[y * s->m_pitch + x] != 0 ? 1 : 0;
    }
    if (c.logged == nullptr) {
      // The message after << is evaluated only when the check fails, which means the log has an
      // entry, so log[0] is not read on an empty vector.
      EXPECT_TRUE(log.empty()) << log[0];
      EXPECT_GT(lit, 0);
    } else {
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0], std::string(c.logged) + "\n");
      EXPECT_EQ(lit, 0);
    }
    DestroyFields();
  }
}

TEST_F(TextInputEditing, TwelveByteSpanWithSizeTwelveNeverWritesPastIt) {
  GuardedBuffer buffer(12);
  CIMEInput* f = Make(&buffer, 12, {100, 100, 200, 36});
  // The span holds 12 bytes and one of them must stay for the terminator, so the asked size of 12
  // becomes 11.
  EXPECT_EQ(f->m_size, 11);
  f->SetFocus();
  h_->script().Type(std::string(20, 'x'));
  EXPECT_EQ(buffer.Text(), std::string(11, 'x'));
  EXPECT_EQ(buffer.data()[11], 0);
  EXPECT_TRUE(buffer.GuardsIntact());
  h_->script().Type("あ"_sj);
  Key(platform::VK_HOME);
  // The text is full, so inserting at the front must be refused just as at the end; pushing the
  // tail along would run over the terminator and into the guard.
  h_->script().Type("い"_sj);
  EXPECT_TRUE(buffer.GuardsIntact());
  EXPECT_LE(buffer.Text().size(), 11u);
}

TEST_F(TextInputEditing, ModesFilterWhatArrives) {
  struct Case {
    int mode;
    std::string typed;
    std::string stored;
  };
  // The alphanumeric and password fields drop double-byte characters, and the first row also loses
  // the half-width kana \xB1. The half-width kana field converts instead: ガ becomes two bytes, a
  // base and a voiced mark, and a character with no half-width form, such as 漢, is stored
  // unchanged.
  const Case table[] = {
      {kImeModeAlnum, std::string("aあ1"_sj) + "\xB1", "a1"},
      {kImeModePassword, "pw漢!"_sj, "pw!"},
      {kImeModeHalfKana, "カ"_sj, "\xB6"},
      {kImeModeHalfKana, "ガ"_sj, "\xB6\xDE"},
      {kImeModeHalfKana, "ぱー"_sj, "\xCA\xDF\xB0"},
      {kImeModeHalfKana, "漢"_sj, "漢"_sj},
      {kImeModeText, "あa"_sj, "あa"_sj},
  };
  for (const Case& c : table) {
    GuardedBuffer buffer(17);
    CIMEInput* f = Make(&buffer, 16, {100, 100, 200, 36}, c.mode);
    f->SetFocus();
    h_->script().Type(c.typed);
    EXPECT_EQ(buffer.Text(), c.stored) << "mode " << c.mode;
    DestroyFields();
  }
  // Every full-width katakana with a half-width form, and its hiragana.
  uint8_t out[2];
  // The result is the number of bytes written to out: 2 for a kana with a voiced mark, 1 for a
  // plain one, and 0 when there is no half-width form.
  EXPECT_EQ(HalfWidthKanaOf(0x8394, out), 2);  // ヴ
  EXPECT_EQ(out[0], 0xB3);
  EXPECT_EQ(out[1], 0xDE);
  EXPECT_EQ(HalfWidthKanaOf(0x8392, out), 1);  // ヲ
  EXPECT_EQ(out[0], 0xA6);
  EXPECT_EQ(HalfWidthKanaOf(0x82F0, out), 1);  // を
  EXPECT_EQ(out[0], 0xA6);
  EXPECT_EQ(HalfWidthKanaOf(0x838E, out), 0);  // ヮ has none
  EXPECT_EQ(HalfWidthKanaOf(0x8380, out), 1);  // ム, past the gap at 0x837F
  EXPECT_EQ(out[0], 0xD1);
}

TEST_F(TextInputEditing, ClickInsidePlacesTheCaretAndOutsideEndsEditing) {
  GuardedBuffer buffer(17, "abあcd"_sj);
  CIMEInput* f = Make(&buffer, 16, {100, 100, 200, 36});
  f->SetFocus();
  // Into the right half of あ (x 40..60 of the field).
  h_->script().Click(100 + 20 + 20 + 15, 100 + 12);
  EXPECT_EQ(f->m_caret, 2);
  EXPECT_EQ(Focus(), f);
  // At 75 the click hits d, which covers 70 to 80 and starts at byte 5, since あ takes two bytes.
  h_->script().Click(100 + 75, 100 + 12);  // d
  EXPECT_EQ(f->m_caret, 5);
  h_->script().Click(100 + 150, 100 + 12);  // past the text
  EXPECT_EQ(f->m_caret, 6);
  h_->script().Click(600, 600);
  EXPECT_EQ(Focus(), nullptr);
}

TEST_F(TextInputEditing, CaretBlinksAndTheInputMethodFollows) {
  GuardedBuffer buffer(17, "ab");
  CIMEInput* f = Make(&buffer, 16, {100, 100, 200, 36});
  h_->fake_display().ClearCalls();
  f->SetFocus();
  EXPECT_TRUE(f->m_p_caret->m_flags & kSpriteVisible);
  EXPECT_TRUE(CIMEInput::IsImeOpen());
  EXPECT_EQ(h_->fake_display().CountCalls("textinput"), 0) << "text input is on already";
  // The input method is given the caret's rectangle in window coordinates: x = 100 + 20 + 2 * 10 -
  // 1 = 139 for two characters, 2 wide and 20 high. Typing one more moves it by 10, as checked
  // below.
  EXPECT_TRUE(h_->fake_display().Called("textrect " + std::to_string(100 + 20 + 20 - 1) + " 108 2 20"));
  // The caret changes state every 500 ms. The waits add up to 490, 510 and 1010, just before the
  // first change, just after it, and just after the second.
  h_->script().Wait(490, 10);
  EXPECT_TRUE(f->m_p_caret->m_flags & kSpriteVisible);
  h_->script().Wait(20, 10);
  EXPECT_FALSE(f->m_p_caret->m_flags & kSpriteVisible);
  h_->script().Wait(500, 10);
  EXPECT_TRUE(f->m_p_caret->m_flags & kSpriteVisible);
  h_->script().Type("c");
  EXPECT_TRUE(h_->fake_display().Called("textrect " + std::to_string(100 + 20 + 30 - 1) + " 108 2 20"));

  h_->fake_display().ClearCalls();
  Key(platform::VK_RETURN);
  EXPECT_FALSE(CIMEInput::IsImeOpen());
  EXPECT_FALSE(f->m_p_caret->m_flags & kSpriteVisible);
  const std::vector<std::string> calls = h_->fake_display().calls();
  std::vector<std::string> text_input;
  // The prefix picks out the on and off calls only; the rectangle calls begin with "textrect" and
  // are skipped.
  for (const std::string& c : calls) {
    if (c.rfind("textinput", 0) == 0) text_input.push_back(c);
  }
  // Losing the focus turns text input off and on again, in that order, so it is still active
  // afterwards.
  EXPECT_EQ(text_input, (std::vector<std::string>{"textinput 0", "textinput 1"}));
  EXPECT_TRUE(h_->fake_display().text_input_active());
  h_->script().Wait(1000, 10);
  EXPECT_FALSE(f->m_p_caret->m_flags & kSpriteVisible) << "the timer went with the focus";

  // The stored conversion modes per field mode, and their restoration.
  struct Modes {
    int mode;
    uint32_t saved_conversion, conversion;
  };
  // In modes 0 and 1 the 0x10 bit of the saved conversion mode is carried into the new one: 9 + 16
  // = 25 and 3 + 16 = 19. Modes 2 and 3 set 256 whatever was saved.
  const Modes table[] = {{0, 0, 9}, {0, 0x10, 25}, {1, 0, 3}, {1, 0x10, 19}, {2, 0, 256}, {3, 0x10, 256}};
  for (const Modes& m : table) {
    GuardedBuffer b(17);
    CIMEInput* g = Make(&b, 16, {100, 200, 200, 36}, m.mode);
    // This has to come before SetFocus, which takes the current modes as the ones to bring back
    // when the focus goes.
    platform::TextInput::SetModes(m.saved_conversion, 0);
    g->SetFocus();
    EXPECT_EQ(platform::TextInput::ConversionMode(), m.conversion) << m.mode;
    EXPECT_EQ(platform::TextInput::SentenceMode(), m.mode < 2 ? 4u : 0u) << m.mode;
    g->KillFocus();
    EXPECT_EQ(platform::TextInput::ConversionMode(), m.saved_conversion);
  }
}

// ---- focus routing ----

TEST_F(TextInputFocus, KeysAndCharactersReachTheFocusedField) {
  GuardedBuffer a(17), b(17);
  CIMEInput* fa = Make(&a, 16, {100, 100, 200, 36});
  Make(&b, 16, {100, 200, 200, 36});
  fa->SetFocus();
  // The mouse over the other field.
  h_->script().MoveTo(150, 215);
  // The character is posted as two WM_CHAR messages, one for each CP932 byte, so the field has to
  // hold the lead byte between them.
  h_->script().Post(platform::WM_CHAR, 0x82, 1);
  EXPECT_EQ(a.Text(), "") << "a lead byte waits for its trail byte";
  h_->script().Post(platform::WM_CHAR, 0xA0, 1);
  EXPECT_EQ(a.Text(), "あ"_sj) << "inserted once";
  h_->script().Type("z");
  // Left stops between あ and z, and Backspace then removes both bytes of あ, which leaves only z.
  Key(platform::VK_LEFT);
  Key(platform::VK_BACK);
  EXPECT_EQ(a.Text(), "z");
  EXPECT_EQ(b.Text(), "");
}

TEST_F(TextInputFocus, DestroyingTheFocusedFieldClearsTheFocus) {
  GuardedBuffer a(17), b(17);
  CIMEInput* fa = Make(&a, 16, {100, 100, 200, 36});
  CIMEInput* fb = Make(&b, 16, {100, 200, 200, 36});
  fa->m_p_next_field = fb;
  // Focusing fb and then fa makes fb both the next field of fa and the one focused before it, so
  // destroying fb touches a field that others still refer to.
  fb->SetFocus();
  fa->SetFocus();
  DetachChildView(&window_, fb);
  // Make appends in order, so index 1 is fb. It is detached first because the window must not keep
  // a child that no longer exists.
  fields_.erase(fields_.begin() + 1);
  EXPECT_EQ(fa->m_p_next_field, nullptr) << "no neighbour left dangling";
  DestroyFields();
  EXPECT_EQ(Focus(), nullptr);
  // With no field left, characters and Tab have to pass without reaching the destroyed ones.
  h_->script().Type("abc");
  Key(platform::VK_TAB);
  EXPECT_FALSE(CIMEInput::IsImeOpen());
}

TEST_F(TextInputFocus, ClickOnAButtonEndsEditingAndPressesItOnce) {
  GuardedBuffer a(17);
  CIMEInput* fa = Make(&a, 16, {100, 100, 200, 36});
  COrvexStrButton ok;
  SetupStrButton(&window_, 0x2100, &ok, {400, 100, 100, 36}, 0x401, h_->allocator());
  AttachChildView(&ok, &window_);
  ok.AttachSprites();
  fa->SetFocus();
  h_->script().Click(450, 118);
  EXPECT_EQ(Focus(), nullptr);
  // The same click ends the editing and presses the button. A count of exactly one rules out both
  // a swallowed click and one delivered twice.
  EXPECT_EQ(window_.Clicks(0x401), 1);
  // The button is a local and dies before TearDown runs, so it must leave the window here.
  DetachChildView(&window_, &ok);
  ok.DetachSprites();
}

TEST_F(TextInputFocus, TabAfterALostShiftUpMovesForward) {
  GuardedBuffer a(17), b(17), c(17);
  CIMEInput* fa = Make(&a, 16, {100, 100, 200, 36});
  CIMEInput* fb = Make(&b, 16, {100, 150, 200, 36});
  CIMEInput* fc = Make(&c, 16, {100, 200, 200, 36});
  // The two neighbours differ, so the result shows the direction: a Shift wrongly taken as held
  // would land on fc.
  fa->m_p_next_field = fb;
  fa->m_p_prev_field = fc;
  fa->SetFocus();
  h_->script().KeyDown(platform::VK_SHIFT);
  ASSERT_TRUE(CIMEInput::IsShiftHeld());
  fa->KillFocus();
  h_->script().KeyUp(platform::VK_SHIFT);  // reaches no field
  // The held Shift is shared by the fields and not tied to one of them, so a release that came
  // while none was focused must not leave it set once editing starts again.
  fa->SetFocus();
  Key(platform::VK_TAB);
  EXPECT_EQ(Focus(), fb);
}

TEST_F(TextInputFocus, CharacterShowsInTheNextPresentedFrame) {
  GuardedBuffer a(17);
  CIMEInput* fa = Make(&a, 16, {100, 100, 200, 36});
  fa->SetFocus();
  COrvexSurface& back = h_->display()->m_back_buffer;
  // The first text column of the field: 20 pixels in from its left edge and 8 down, one cell of
  // 10x20.
  const IntRect cell{100 + 20, 100 + 8, 10, 20};
  auto snapshot = [&] {
    std::vector<uint32_t> px;
    for (int y = cell.y; y < cell.y + cell.h; ++y) {
      for (int x = cell.x; x < cell.x + cell.w; ++x)
        px.push_back(
            back.m_pixels[static_cast<size_t>(y) * static_cast<size_t>(back.m_pitch) + static_cast<size_t>(x)]);
    }
    return px;
  };
  std::vector<uint32_t> before, during, after;
  // The two snapshots are taken within one frame, around the typing, so a difference would mean
  // that the input handler drew to the back buffer directly.
  h_->At(1, [&] {
    before = snapshot();
    h_->script().Type("W");
    during = snapshot();
  });
  h_->At(2, [&] { after = snapshot(); });
  // The callbacks above only run while frames are pumped. Two frames are needed, one for the
  // typing and one that shows its result.
  h_->PumpFrame();
  h_->PumpFrame();
  EXPECT_EQ(before, during) << "nothing drawn before the next present";
  EXPECT_NE(before, after) << "frame 2 presents the character";
}

// Closing a dialog frees its content pane while the focused field inside
// it still points there: the focus is cleared without reading the pane.
TEST_F(TextInputFocus, ClosingADialogWithAFocusedFieldClearsTheFocus) {
  COrvexDialog dialog;
  DialogParams p;
  p.owner_allocator = h_->allocator();
  p.view_id = 9;
  dialog.SetParams(p);
  dialog.Create();
  ASSERT_NE(dialog.m_p_content, nullptr);
  GuardedBuffer a(17);
  // Made without Make, because its parent is the dialog's pane and not the fixture's window. Being
  // declared after the dialog and the buffer, it is destroyed before both.
  CIMEInput field;
  field.Create(h_->allocator(), 0x301, dialog.m_z + 1, {10, 10, 200, 36}, 0, a.span(), 16, false, dialog.m_p_content,
               false);
  AttachChildView(&field, dialog.m_p_content);
  dialog.Open();
  field.SetFocus();
  dialog.Close();
  EXPECT_EQ(Focus(), nullptr);
  // The field still names the freed pane as its parent. Dropping the pointer keeps the field's
  // destructor from following it.
  field.SetParent(nullptr);
}

// The field's half-width table against ICU's transform (hiragana first made
// katakana): every kana of both blocks and the prolonged sound mark; where
// ICU keeps the full-width form, the table has none.
TEST(TextInputHalfKana, AgreesWithIcu) {
  UErrorCode status = U_ZERO_ERROR;
  // The order of the two transforms matters, since the second one has half-width forms for
  // katakana only.
  std::unique_ptr<icu::Transliterator> to_half(
      icu::Transliterator::createInstance("Hiragana-Katakana; Fullwidth-Halfwidth", UTRANS_FORWARD, status));
  ASSERT_TRUE(U_SUCCESS(status));
  // The list starts with the prolonged sound mark, which lies outside both kana blocks. The loop
  // over the katakana steps over 0x837F because 0x7F is not a valid trail byte in Shift-JIS.
  std::vector<uint16_t> codes{0x815B};
  for (uint16_t c = 0x829F; c <= 0x82F1; ++c) codes.push_back(c);
  for (uint16_t c = 0x8340; c <= 0x8396; ++c) {
    if (c != 0x837F) codes.push_back(c);
  }
  for (const uint16_t code : codes) {
    const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(platform::Cp932ToUtf8(std::string_view(bytes, 2)));
    to_half->transliterate(text);
    std::string utf8;
    text.toUTF8String(utf8);
    std::string expected = platform::Utf8ToCp932(utf8);
    // Half-width kana are single bytes in CP932, so a result that begins with a lead byte means
    // ICU left the character full-width. It is emptied to match a return of 0 from the table.
    if (!expected.empty() && IsSjisLeadByte(static_cast<unsigned char>(expected[0]))) expected.clear();
    uint8_t out[2] = {0, 0};
    const int n = HalfWidthKanaOf(code, out);
    // The string is built from the returned count, so a wrong length fails as well as a wrong
    // byte, and a count of 0 compares as an empty string.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), static_cast<size_t>(n)), expected) << std::hex << code;
  }
}

}  // namespace
}  // namespace orvex::test
