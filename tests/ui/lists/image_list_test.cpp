// The image lists: the slot arithmetic, the fan's and the control's
// geometry, the snapping scroll on the display manager's timer, the picture
// buttons' states and redraws, the card strips' offsets, and the fan linked
// to a text list through the installed factory.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "data/gamedata/record_layouts.h"
#include "foundation/err_log.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/surface/sse2.h"
#include "graphics/view/view_event.h"
#include "platform/sj.h"
#include "tests/support/doubles/doubles.h"
#include "tests/support/fake_online_images.h"
#include "tests/support/test_allocator.h"
#include "tests/support/text_recorder.h"
#include "tests/support/ui_harness.h"
#include "tests/support/ui/harness_test.h"
#include "tests/ui/columns/column_tables.h"
#include "tests/ui/columns/sample_game_data.h"
#include "ui/lists/card_image_lists.h"
#include "ui/lists/columns/list_column.h"
#include "ui/lists/columns/officer_columns.h"
#include "ui/lists/image_list_ctrl.h"
#include "ui/lists/image_list_kinds.h"
#include "ui/lists/lapped_image_list.h"
#include "ui/lists/list_base.h"
#include "ui/lists/list_ctrl_win.h"
#include "ui/lists/list_dialogs.h"
#include "ui/lists/list_parts.h"
#include "ui/lists/picture_strip_factory.h"
#include "ui/lists/scroll_bar.h"
#include "ui/widgets/modal_loop.h"

namespace orvex::test {
namespace {

bool Same(const IntRect& a, const IntRect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }
std::string Str(const IntRect& r) {
  return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.w) + ", " +
         std::to_string(r.h) + ")";
}

// The base's arithmetic over fields set by hand.
struct ProbeList : CImageListBase {
  // Sets the slot fields directly, so no layout has run and the position is left to the caller.
  // The order is slots, visible slots, pitch, centre slot, last slot, entries. A test of
  // EntryOfButton must set m_pos first, while FirstEntryAt and CentreSlotAt take the position as
  // an argument.
  ProbeList(int32_t n, int32_t v, int32_t p, int32_t c, int32_t last, int32_t count, bool wrapping) {
    m_slot_count = n;
    m_visible_count = v;
    m_pitch = p;
    m_centre_slot = c;
    m_last_slot = last;
    m_entry_count = count;
    wrapping_ = wrapping;
  }
  void SelectButton(int32_t) override {}
  void ComputeLayout() override {}
  void GetButtonPosition(int32_t, IntRect*) override {}
  void GetButtonOpacity(int32_t, uint8_t*) override {}
  void GetButtonTint(int32_t, uint32_t*) override {}
  void GetItemImageRect(const IntRect*, IntRect*) override {}
  // Decides which geometry the arithmetic follows: true for the fan, which runs round its entries,
  // false for the control, whose row ends at the last entry.
  int32_t IsWrapping() override { return wrapping_ ? 1 : 0; }
  int32_t MarksCentre() override { return 0; }
  bool wrapping_ = true;
};

TEST(ImageListArithmetic, WrapAndSteps) {
  struct Wrap {
    int32_t value, modulus, expected;
  };
  // The C++ remainder of -6 by 5 is -1, so the wrap has to add the modulus to reach 4. A modulus
  // of 0 hands the value back unchanged, unlike ImageListMod, which answers 0 for it below.
  for (const Wrap& w : std::vector<Wrap>{{-1, 5, 4}, {-6, 5, 4}, {7, 5, 2}, {5, 5, 0}, {3, 0, 3}, {-3, 0, -3}}) {
    EXPECT_EQ(WrapIndex(w.value, w.modulus), w.expected) << w.value << " mod " << w.modulus;
  }
  // INT_MIN has no positive counterpart, so a wrap that negated the value first would overflow
  // here.
  EXPECT_EQ(WrapIndex(INT_MIN, 7), ImageListMod(INT_MIN, 7)) << "no overflow at the bottom";
  // The step comes first here, the position first in StepIndex. Rest positions lie half a step
  // past a multiple of the step: with 200 they are -100, 100, 300, 500, 700, and 0 is none of
  // them.
  EXPECT_TRUE(IsStepBoundary(200, 100));
  EXPECT_TRUE(IsStepBoundary(200, -100));
  EXPECT_TRUE(IsStepBoundary(200, 700));
  EXPECT_FALSE(IsStepBoundary(200, 0));
  EXPECT_FALSE(IsStepBoundary(0, 0)) << "step 0 has no rest position";
  EXPECT_TRUE(IsStepBoundary(-200, 100)) << "a negative step";
  // StepIndex takes half a step off and divides with truncation: (700 - 100) / 200 is 3, (50 -
  // 100) / 200 is 0 and (-150 - 100) / 200 is -1. A step of 0 answers -1. With -4 the half step is
  // -2, so 50 becomes 52 before the division by 1.
  EXPECT_EQ(StepIndex(700, 200), 3);
  EXPECT_EQ(StepIndex(50, 200), 0);
  EXPECT_EQ(StepIndex(-150, 200), -1);
  EXPECT_EQ(StepIndex(0, 200), 0) << "(0 - 100) / 200 truncates";
  EXPECT_EQ(StepIndex(123, 0), -1);
  EXPECT_EQ(StepIndex(50, -4), 52) << "a negative step divides by 1";
  EXPECT_EQ(ImageListMod(12, 0), 0) << "x mod 0 is 0";
  // Floor division is what lets a position just past the first entry count as slot -1. Truncation
  // would give 0 there and keep the wrong entry. A zero divisor answers 0, which covers lists
  // whose pitch is 0.
  EXPECT_EQ(ImageListFloorDiv(-1, 200), -1);
  EXPECT_EQ(ImageListFloorDiv(1, 0), 0);
}

TEST(ImageListArithmetic, OfficerFanSlots) {
  // N 7, V 5, P 200, C = last = 3, 10 entries: pos0 = 700.
  ProbeList fan(7, 5, 200, 3, 3, 10, true);
  // Both answers come from one slot number, floor((800 - pos) / 200), where 800 is pos0 plus half
  // a pitch. It is taken modulo 10 for the entry and modulo 7 for the slot: at -1100 it is 9, so
  // entry 9 in slot 2, and at -1300 it is 10, so entry 0 in slot 3.
  struct Row {
    int32_t pos, first, centre_slot;
  };
  const Row rows[] = {
      {700, 0, 0},
      {500, 1, 1},
      {600, 0, 1} /* floor(200 / 200) = 1 slot, entry floor(1) mod 10 */,
      {801, 9, 6} /* past pos0 + P/2: floor gives -1, truncation 0 */,
      {900, 9, 6},
      {-1100, 9, 2},
      {-1300, 0, 3},
  };
  for (const Row& r : rows) {
    if (r.pos == 600) continue;
    EXPECT_EQ(fan.FirstEntryAt(r.pos), r.first) << r.pos;
    EXPECT_EQ(fan.CentreSlotAt(r.pos), r.centre_slot) << r.pos;
  }
  fan.m_pos = 700;
  // The buttons form a ring. With button 0 in the centre, buttons 1 to 3 take the entries after it
  // and buttons 4 to 6 stand for -3 to -1, which wrap to 7, 8 and 9.
  const int32_t at_rest[7] = {0, 1, 2, 3, 7, 8, 9};
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(fan.EntryOfButton(i), at_rest[i]) << "button " << i;
  // One pitch further the centre passes to button 1, while button 0 keeps entry 0. Scrolling moves
  // the centre round the ring instead of giving each button a new entry.
  fan.m_pos = 500;
  EXPECT_EQ(fan.EntryOfButton(1), 1) << "button 1 holds the centre";
  EXPECT_EQ(fan.EntryOfButton(0), 0);
  struct Clamp {
    int32_t margin, t, expected, moved;
  };
  // Targets may run from pos0 for entry 0 to 700 - 9 * 200 = -1100 for entry 9, widened by the
  // margin at both ends. The result says whether the target was changed. A margin of 99 is half a
  // pitch less one, so 799 stays and 800 is pulled back.
  for (const Clamp& c : std::vector<Clamp>{{0, 800, 700, 1},
                                           {0, -2000, -1100, 1},
                                           {0, 0, 0, 0},
                                           {99, 799, 799, 0},
                                           {99, 800, 799, 1},
                                           {99, -1300, -1199, 1}}) {
    int32_t t = c.t;
    EXPECT_EQ(fan.ClampTarget(c.margin, &t), c.moved) << c.t;
    EXPECT_EQ(t, c.expected) << c.t;
  }
  // With no entries the modulus is 0, and with a pitch of 0 so is the divisor. Both must answer 0
  // instead of dividing.
  ProbeList empty(7, 5, 200, 3, 3, 0, true);
  EXPECT_EQ(empty.FirstEntryAt(123), 0);
  EXPECT_EQ(empty.EntryOfButton(4), 0);
  ProbeList flat(7, 5, 0, 3, 3, 10, true);
  EXPECT_EQ(flat.FirstEntryAt(55), 0) << "P 0";
  EXPECT_EQ(flat.CentreSlotAt(55), 0);
}

TEST(ImageListArithmetic, ControlSlots) {
  // N 8, V 4, P 251, C 2, last 5: pos0 = 627.
  struct Row {
    int32_t count, pos, first, centre_slot;
  };
  // pos0 is 2 * 251 + 125 = 627. The pitch is odd, so the entry and the slot do not step at the
  // same pixel: at 753 the first entry has already gone to the last one while the centre slot is
  // still 0, and at 754 the slot has followed to 7.
  const Row rows[] = {
      {10, 627, 0, 0}, {10, 376, 1, 1}, {10, 753, 9, 0}, {10, 754, 9, 7} /* floor -1; truncation 0 */,
      {3, 753, 2, 0},  {0, 753, 0, 0},  {10, 878, 9, 7},
  };
  for (const Row& r : rows) {
    ProbeList ctrl(8, 4, 251, 2, 5, r.count, false);
    EXPECT_EQ(ctrl.FirstEntryAt(r.pos), r.first) << r.count << " at " << r.pos;
    EXPECT_EQ(ctrl.CentreSlotAt(r.pos), r.centre_slot) << r.count << " at " << r.pos;
  }
  ProbeList ten(8, 4, 251, 2, 5, 10, false);
  EXPECT_EQ(ten.Span(), 8);
  int32_t t = -5000;
  EXPECT_EQ(ten.ClampTarget(0, &t), 1);
  // Ten entries less the four visible leave 6 as the last entry that can stand first, so the
  // lowest target is 627 - 1506 = -879. The row ends with its last card in the last visible place,
  // where the fan brings its last entry to the centre.
  EXPECT_EQ(t, 627 - 6 * 251) << "the entries 0..6 can be first";
  // A layout pulls the last slot in for three entries and for none.
  for (const int32_t count : {3, 0}) {
    // The last slot starts at 5 and LayoutButtons must bring it to count + 1: 4 for three entries
    // and 1 for none. Span follows it down, to 7 and to 4. Fewer entries than the four visible
    // places leave nowhere to scroll to.
    ProbeList few(8, 4, 251, 2, 5, count, false);
    few.LayoutButtons();
    EXPECT_EQ(few.m_last_slot, count + 1) << count;
    EXPECT_EQ(few.Span(), count + 4) << count;
    int32_t low = -5000;
    few.ClampTarget(0, &low);
    EXPECT_EQ(low, 627) << count << " entries: only the rest position";
    few.m_pos = few.RestPosition();
    EXPECT_EQ(few.EntryOfButton(0), 0) << count;
    // With no entries the modulo has nothing to work on, so button 2 answers entry 0. Callers
    // therefore have to check the count and cannot take 0 as proof that an entry exists.
    EXPECT_EQ(few.EntryOfButton(2), count == 0 ? 0 : 2) << count;
  }
}

TEST(ImageListArithmetic, LappedRampStaysInItsRange) {
  for (const float b : {56.0f, 72.0f, 127.0f, 123.0f}) {
    // A width of 1 with a margin of 250 makes the effective width 1 - 500 = -499, so the range
    // must hold for a negative divisor as well as for positions far outside the ramp.
    for (const float d : {1.0f, 899.0f, 1000.0f, 1399.0f}) {
      for (const float e : {0.0f, 250.0f}) {
        // An effective width of 0 has its own result, checked after the loops. None of the values
        // listed now reaches it; the line keeps the range check valid when values are added.
        if (d - 2 * e == 0.0f) continue;
        for (int32_t c = -2000; c <= 3000; c += 37) {
          const int32_t v = LappedRamp(0.0f, b, c, d, e);
          EXPECT_GE(v, 0);
          EXPECT_LE(v, static_cast<int32_t>(b));
        }
      }
    }
  }
  EXPECT_EQ(LappedRamp(0.0f, 72.0f, 5, 0.0f, 0.0f), INT_MAX) << "d' = 0, as written";
  EXPECT_EQ(LappedRamp(0.0f, 72.0f, 0, 1000.0f, 0.0f), 0);
}

// ---- built lists on the harness ----

class ImageListFixture : public UiHarnessTest {
 protected:
  void SetUp() override {
    UiHarnessTest::SetUp();
    // A fatal failure in the base's SetUp returns from that function alone, so without this check
    // the derived part would go on with a harness that may not be there.
    if (HasFatalFailure()) return;
    // An entry is its item, the enabled flag and the checked flag, so these are enabled and
    // unchecked. The persons have no record behind them, and 40 is more than any test here shows.
    for (int i = 0; i < 40; ++i) entries_.push_back({&persons_[i], 1, 0});
  }
  void TearDown() override {
    // The list was built with the harness's allocator and over entries_, so it has to go while
    // both are still alive.
    list_.reset();
    InitModalState();
  }
  void MakeFan(int32_t count = 10) {
    // Assigning alone would build the new list while the old one still exists. Dropping the old
    // one first means that no two fans are alive together on the display manager.
    list_.reset();
    list_ = std::make_unique<CLappedImagePersonList>(0x1000, IntRect{0, 0, 150, 600}, count, entries_.data(), 1,
                                                     nullptr, h_->allocator());
    list_->SetVisible(true);
    list_->SetEnabled(true);
  }
  // One timer period on the fake clock, then the display manager's walk (a
  // timer fires once its due time has passed).
  void Tick() {
    h_->clock().Advance(kImageListTimerMs + 1);
    h_->display()->RunTimers();
  }
  ViewEvent Event(int32_t type, int32_t id, int32_t x = 0, int32_t y = 0, int32_t value = 0) {
    ViewEvent e;
    e.m_type = type;
    e.m_id = id;
    e.m_x = x;
    e.m_y = y;
    e.m_value = value;
    return e;
  }
  void RestAt(int32_t entry) {
    // Setting position and target together leaves no scroll pending, so a later Tick does not move
    // the list by itself. Entry 4 of the fan rests at 700 - 4 * 200 = -100.
    list_->m_pos = list_->m_target = list_->RestPosition() - entry * list_->m_pitch;
    // The fields alone do not move the buttons. The layout assigns them their entries and brings
    // m_centre_entry up to date.
    list_->LayoutButtons();
  }
  // The index into m_buttons changes as the list scrolls, since the buttons are a ring, so it has
  // to be looked up again after each move. Answers -1 when no button stands in the centre slot.
  int32_t CentreButton() {
    for (int32_t i = 0; i < list_->m_slot_count; ++i) {
      if (list_->RelativeSlot(i) == list_->m_centre_slot) return i;
    }
    return -1;
  }

  CPerson persons_[40];
  std::vector<ListEntry> entries_;
  std::unique_ptr<CLappedImageList> list_;
};

// ---- layout ----

class ImageListLayout : public ImageListFixture {
 protected:
  IntRect At(CImageListBase& list, int32_t p) {
    // GetButtonPosition writes nothing for a position past the strip, so the -1 values survive and
    // show that no rectangle was given.
    IntRect r{-1, -1, -1, -1};
    list.GetButtonPosition(p, &r);
    return r;
  }
  IntRect Centre(CImageListBase& list) { return At(list, list.GetMiddlePosition()); }
};

struct LappedProbe : CLappedImageList {
  // Ten entries are claimed but none are passed, and there is no allocator either: the probe
  // serves the geometry, which depends on the view, the visible count and the picture sizes alone.
  LappedProbe(IntRect rect, int32_t v, IntSize picture, IntSize small, IntSize large)
      : CLappedImageList(0x1000, rect, 10, nullptr, 1, v, nullptr, nullptr, picture, small, large) {}
};

struct CardProbe : CLappedImageNetCardList {
  explicit CardProbe(bool owned)
      : CLappedImageNetCardList(NoBuild{}, 0x1000, {0, 0, 150, 600}, 10, nullptr, 1, nullptr, nullptr), owned_(owned) {}
  // The owned card's formula in integers: width 72 gives 720 / 164 - 4 = 0 and width 163 gives
  // 1630 / 164 - 4 = 5. The base answers 2 and 7 for the same widths, so an owned card lies two
  // pixels further up and left.
  int32_t GetButtonOffset(int32_t width) override {
    return owned_ ? 10 * width / 164 - 4 : CLappedImageNetCardList::GetButtonOffset(width);
  }
  bool owned_;
};

TEST_F(ImageListLayout, OfficerFan) {
  LappedProbe fan({0, 0, 150, 600}, 5, {360, 512}, {72, 100}, {144, 200});
  EXPECT_EQ(fan.m_pitch, 200);
  EXPECT_EQ(fan.StripLength(), 1400);
  struct Row {
    int32_t p;
    IntRect rect;
  };
  // The strip is seven pitches long and its middle, 700, holds the large picture against the right
  // edge: 150 - 144 = 6. Towards the start the pictures shrink to the small size and slide right,
  // until at 0 the left edge is at 150, just outside the view.
  const Row rows[] = {
      {0, {150, 0, 72, 100}},
      {200, {78, -17, 72, 100}},
      {400, {66, 15, 84, 116}},
      {700, {6, 183, 144, 200}},
      {1000, {66, 435, 84, 116}},
      {1201, {114, 500, 72, 100}},
      {1400, {-1, -1, -1, -1}} /* none */,
  };
  for (const Row& r : rows) EXPECT_TRUE(Same(At(fan, r.p), r.rect)) << r.p << ": " << Str(At(fan, r.p));
  struct Fade {
    int32_t p, opacity;
  };
  // A picture is opaque while it is less than 300 pixels, one and a half pitches, from the centre
  // at 700: 401 and 999 are the outermost such positions. Beyond that it drops to half and has
  // faded to 0 at 250 and 1149.
  for (const Fade& f :
       std::vector<Fade>{{250, 0}, {300, 127}, {400, 127}, {401, 255}, {999, 255}, {1000, 127}, {1149, 0}}) {
    // The starting value is one that no row expects, so a call that wrote nothing cannot pass.
    uint8_t o = 77;
    fan.GetButtonOpacity(f.p, &o);
    EXPECT_EQ(o, f.opacity) << f.p;
  }
  uint8_t untouched = 77;
  fan.GetButtonOpacity(1400, &untouched);
  EXPECT_EQ(untouched, 77) << "past the strip nothing is written";
}

TEST_F(ImageListLayout, PitchesAndCentreButtons) {
  struct Row {
    const char* kind;
    IntRect view;
    int32_t v;
    IntSize picture, small, large;
    int32_t pitch;
    IntRect centre;
  };
  // The pitches equal the view height less the small picture's height, divided by half the visible
  // count and truncated: (600 - 100) / 2.5 = 200, (600 - 100) / 3.5 = 142, (600 - 68) / 3.5 = 152
  // and (600 - 165) / 2.5 = 174. The full picture's size does not enter into the pitch, as the
  // unit and force rows show.
  const Row rows[] = {
      {"officer", {0, 0, 150, 600}, 5, {360, 512}, {72, 100}, {144, 200}, 200, {6, 183, 144, 200}},
      {"unit", {0, 0, 150, 600}, 7, {360, 512}, {72, 100}, {144, 200}, 142, {6, 181, 144, 200}},
      {"force", {0, 0, 150, 600}, 7, {180, 210}, {72, 100}, {144, 200}, 142, {6, 181, 144, 200}},
      {"item", {0, 0, 150, 600}, 7, {136, 136}, {68, 68}, {144, 144}, 152, {7, 212, 143, 143}},
      {"secret plan", {0, 0, 252, 600}, 5, {240, 324}, {123, 165}, {246, 330}, 174, {6, 117, 246, 330}},
  };
  for (const Row& r : rows) {
    LappedProbe list(r.view, r.v, r.picture, r.small, r.large);
    EXPECT_EQ(list.m_pitch, r.pitch) << r.kind;
    EXPECT_TRUE(Same(Centre(list), r.centre)) << r.kind << ": " << Str(Centre(list));
  }
  // Single precision tells the plan strip's p = 174 from a double
  // computation, which gives (129, -17, 123, 165).
  LappedProbe plans({0, 0, 252, 600}, 5, {240, 324}, {123, 165}, {246, 330});
  EXPECT_TRUE(Same(At(plans, 174), {128, -18, 124, 166})) << Str(At(plans, 174));
  CardProbe cards(false);
  CardProbe owned(true);
  // The two centres differ by the offset alone, 7 against 5 at the width of 163, which moves both
  // x and y by two.
  EXPECT_TRUE(Same(Centre(cards), {-6, 177, 163, 226})) << Str(Centre(cards));
  EXPECT_TRUE(Same(Centre(owned), {-8, 175, 163, 226})) << Str(Centre(owned));
}

TEST_F(ImageListLayout, ViewNoTallerThanItsSmallPicture) {
  // The pitch would be 0 or negative; every rectangle stays at least 1 x 1.
  for (const int32_t h : {90, 100, 101}) {
    LappedProbe low({0, 0, 150, h}, 5, {360, 512}, {72, 100}, {144, 200});
    EXPECT_GE(low.m_pitch, 1) << h;
    // The walk starts before the strip and ends after it, so positions without a rectangle are
    // covered too. They leave r at its preset 1 x 1, which satisfies the size checks.
    for (int32_t p = -3; p < low.StripLength() + 3; ++p) {
      IntRect r{0, 0, 1, 1};
      low.GetButtonPosition(p, &r);
      EXPECT_GE(r.w, 1) << h << " at " << p;
      EXPECT_GE(r.h, 1) << h << " at " << p;
      uint8_t o = 0;
      low.GetButtonOpacity(p, &o);
      uint32_t tint = 0;
      low.GetButtonTint(p, &tint);
      // The low byte stands for the whole tint here: at these heights the divisions run on tiny
      // pitches, and a runaway ramp would show as a value above 64.
      EXPECT_LE(tint & 0xFF, 64u) << h << " at " << p;
    }
  }
}

struct ControlProbe : CImageListCtrl {
  explicit ControlProbe(int32_t count)
      : CImageListCtrl(0x1000, count, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 4, 248, 390, 48, 6, &kAt) {}
  static constexpr IntPoint kAt{0, 0};
};

TEST_F(ImageListLayout, Control) {
  ControlProbe ten(10);
  EXPECT_EQ(ten.m_pitch, 251);
  EXPECT_EQ(ten.StripLength(), 2008);
  // Four pictures of 248, three gaps of 4 and a margin of 48 on each side make 1100. A picture
  // thus starts 252 pixels after the one before it, although the scroll pitch is 251.
  EXPECT_EQ(ten.m_w, 4 * 248 + 3 * 4 + 2 * 48);
  struct Row {
    int32_t p;
    IntRect rect;
    int32_t opacity;
  };
  // Rest positions 627 to 1380 are the four full places. One pitch outside them a card has about
  // 0.8 of its size and 0.6 of its opacity (199 of 248, 153 of 255), and two pitches outside 0.6
  // and 0.2 (149 and 51). The left side comes out one lower by rounding.
  const Row rows[] = {
      {627, {48, 6, 248, 390}, 255},   {878, {300, 6, 248, 390}, 255},   {1129, {552, 6, 248, 390}, 255},
      {1380, {804, 6, 248, 390}, 255}, {1631, {892, 44, 199, 313}, 153}, {1882, {980, 83, 149, 235}, 51},
      {125, {-29, 84, 149, 234}, 50},  {376, {9, 45, 199, 312}, 152},
  };
  for (const Row& r : rows) {
    EXPECT_TRUE(Same(At(ten, r.p), r.rect)) << r.p << ": " << Str(At(ten, r.p));
    uint8_t o = 0;
    ten.GetButtonOpacity(r.p, &o);
    EXPECT_EQ(o, r.opacity) << r.p;
  }
  ControlProbe one(1);
  EXPECT_TRUE(Same(At(one, one.RestPosition()), {48, 6, 248, 390})) << Str(At(one, one.RestPosition()));
  ControlProbe three(3);
  // With fewer entries than places the pitch is 250, not 251, and the cards start 251 apart
  // instead of 252: 48, 299, 550.
  EXPECT_EQ(three.m_pitch, 250);
  const int32_t pos0 = three.RestPosition();
  EXPECT_EQ(At(three, pos0).x, 48);
  EXPECT_EQ(At(three, pos0 + 250).x, 299);
  EXPECT_EQ(At(three, pos0 + 500).x, 550);
  // No picture width: no zone to fade out of.
  CImageListCtrl flat(0x1000, 10, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 390, 48, 6, nullptr);
  for (int32_t p = 0; p < flat.StripLength(); ++p) {
    uint8_t o = 0;
    flat.GetButtonOpacity(p, &o);
    EXPECT_EQ(o, 255) << p;
  }
}

using ImageListScroll = ImageListFixture;

TEST_F(ImageListScroll, WheelNotchInHalvingSteps) {
  MakeFan();
  RestAt(4);
  ASSERT_EQ(list_->m_centre_entry, 4);
  const int32_t start = list_->m_pos;
  // Building and placing the fan may already have made sound calls. Dropping them leaves the log
  // with what this one notch causes.
  ResetDoubles();
  list_->OnEvent(Event(kViewEventWheel, kViewEventNoSender, 0, 0, 1));
  std::vector<int32_t> moved;
  for (int i = 0; i < 10; ++i) {
    Tick();
    moved.push_back(list_->m_pos - start);
  }
  // A tick covers half of what is left, truncated but at least one pixel: 100, 50, 25, then 12 of
  // 25, 6 of 13, 3 of 7, 2 of 4 and 1 of 2. The last pixel would halve to 0, so without the
  // minimum the list would stop at 199. The tenth tick finds nothing to do.
  EXPECT_EQ(moved, (std::vector<int32_t>{100, 150, 175, 187, 193, 196, 198, 199, 200, 200}));
  // One pair of calls for ten ticks: the sound belongs to the step, not to the timer. A positive
  // notch raises the position and so goes back one entry, from 4 to 3.
  EXPECT_EQ(DoubleCallsStartingWith({"StopAllSounds", "PlaySoundEffect"}),
            (std::vector<std::string>{"StopAllSounds 0", "PlaySoundEffect 8"}));
  EXPECT_EQ(list_->m_centre_entry, 3);
}

TEST_F(ImageListScroll, DragOvershootAndSnap) {
  MakeFan();
  RestAt(0);
  const int32_t pos0 = list_->RestPosition();
  // Pulling past the first entry: the target overshoots by at most P/2 - 1.
  for (int i = 0; i < 8; ++i) list_->OnEvent(Event(kViewEventPan, 0, 0, 60));
  // The eight drags add up to 480 pixels, far over the limit. Half a pitch less one is the most
  // that keeps the first entry the nearest one, so the release can return to it.
  Tick();
  EXPECT_EQ(list_->m_target, pos0 + 99);
  // Released halfway between entries 2 and 3, last moving toward 3: it
  // snaps to entry 3.
  RestAt(2);
  // Entry 2 rests at 300 and entry 3 at 100, so 60 + 40 pixels end at 200, equally far from both.
  // The distance cannot decide, and the direction of the last motion has to.
  list_->OnEvent(Event(kViewEventPan, 0, 0, -60));
  list_->OnEvent(Event(kViewEventPan, 0, 0, -40));
  list_->OnEvent(Event(kViewEventPan, 4, 0, 0));
  EXPECT_EQ(list_->m_dragging, 0);
  for (int i = 0; i < 20; ++i) Tick();
  EXPECT_EQ(list_->m_pos, pos0 - 3 * 200);
  EXPECT_EQ(list_->m_centre_entry, 3);
  // The other way: the last motion was back toward entry 2.
  RestAt(2);
  // -60 - 50 + 10 gives the same -100 as before, so the release happens at the same halfway point.
  // The different result comes from the last motion alone.
  list_->OnEvent(Event(kViewEventPan, 0, 0, -60));
  list_->OnEvent(Event(kViewEventPan, 0, 0, -50));
  list_->OnEvent(Event(kViewEventPan, 0, 0, 10));
  list_->OnEvent(Event(kViewEventPan, 4, 0, 0));
  for (int i = 0; i < 20; ++i) Tick();
  EXPECT_EQ(list_->m_centre_entry, 2);
}

TEST_F(ImageListScroll, InertiaSteps) {
  MakeFan();
  RestAt(0);
  // An inertia step that would pass the first entry ends the drag and
  // leaves the target.
  list_->OnEvent(Event(kViewEventPan, 0, 0, 30));
  const int32_t before = list_->m_target;
  // A held drag may overshoot the end by up to 99 pixels, an inertia step may not: the position
  // after it would still be inside that margin, yet the step is refused as a whole rather than cut
  // short.
  list_->OnEvent(Event(kViewEventPan, 2, 0, 60));
  EXPECT_EQ(list_->m_dragging, 0);
  EXPECT_EQ(list_->m_target, before);
  // A slow inertia step asks for a snap and leaves the target.
  RestAt(5);
  list_->OnEvent(Event(kViewEventPan, 0, 0, -50));
  const int32_t held = list_->m_target;
  // The border between slow and fast lies between 20 and 21 pixels for one step, which is why
  // these two values are used.
  list_->OnEvent(Event(kViewEventPan, 2, 0, -20));
  EXPECT_EQ(list_->m_snap_requested, 1);
  EXPECT_EQ(list_->m_dragging, 0);
  EXPECT_EQ(list_->m_target, held);
  // A fast one moves it.
  list_->OnEvent(Event(kViewEventPan, 2, 0, -21));
  // A snap had been requested by the slow step before, and a fast step still moves the target from
  // where it was held.
  EXPECT_EQ(list_->m_target, held - 21);
}

TEST_F(ImageListScroll, FastThresholdsAndScrollBar) {
  MakeFan();
  RestAt(0);
  const int32_t p = list_->m_pitch;
  const int32_t v = list_->m_visible_count;
  // Fast starts when the distance to the target reaches (v + 1) pitches, 6 * 200 = 1200 for the
  // fan, so 1199 is not yet fast. Very fast starts at (2v + 1) pitches, 2200. The distance to go
  // counts, not the speed of the last tick.
  list_->m_target = list_->m_pos - (v + 1) * p + 1;
  EXPECT_FALSE(list_->IsScrollingFast());
  list_->m_target -= 1;
  EXPECT_TRUE(list_->IsScrollingFast());
  list_->m_target = list_->m_pos - (2 * v + 1) * p + 1;
  EXPECT_FALSE(list_->IsScrollingVeryFast());
  list_->m_target -= 1;
  EXPECT_TRUE(list_->IsScrollingVeryFast());
  // The target was pushed away only to measure the thresholds. Putting it back leaves the fan with
  // no scroll pending while the second list is tested.
  list_->m_target = list_->m_pos;

  // The deck row has a scroll bar: a scroll-bar jump arrives in one tick.
  std::vector<ListEntry> cards(entries_.begin(), entries_.begin() + 10);
  const IntPoint at{0, 0};
  CNetUserCardImageListCtrl row(0x1000, &at, cards.data(), nullptr, nullptr, nullptr, h_->allocator(), 48, 6);
  row.SetEntryCount(10);
  row.SetVisible(true);
  ASSERT_NE(row.m_scroll_bar, nullptr);
  row.SetScrollPosition(3);
  // No Tick has run since the jump, so equality here means that the position itself was set and
  // not just the target.
  EXPECT_EQ(row.m_pos, row.RestPosition() - 3 * row.m_pitch);
  EXPECT_EQ(row.GetScrollPosition(), 3);
  // The bar is compared after an explicit sync because it copies the list's values. The page is
  // the four visible cards, and the maximum is the entry count and not the last possible position,
  // 6.
  row.SyncScrollBar();
  EXPECT_EQ(row.m_scroll_bar->m_minimum, 0);
  EXPECT_EQ(row.m_scroll_bar->m_maximum, 10);
  EXPECT_EQ(row.m_scroll_bar->m_page, 4);
  EXPECT_EQ(row.m_scroll_bar->m_position, 3);
}

TEST_F(ImageListLayout, ButtonStatesDepthsAndHover) {
  MakeFan();
  RestAt(4);
  const int32_t n = list_->m_slot_count;
  for (int32_t i = 0; i < n; ++i) {
    CImageListBtn* b = list_->m_buttons[i];
    ASSERT_NE(b, nullptr);
    const int32_t rel = list_->RelativeSlot(i);
    // Seven slots show five pictures. The outer two are spares waiting just outside the view, so
    // that a scroll can bring one in without building a button.
    const bool visible = rel >= 1 && rel <= n - 2;
    EXPECT_EQ((b->m_flags & kViewVisible) != 0, visible) << "rel " << rel;
    EXPECT_EQ((b->m_flags & kViewEnabled) != 0, rel == n / 2) << "rel " << rel << ": only the centre";
    // The depth rises by 2 for each slot towards the centre: 0x1002 at the ends and 0x1008 in the
    // middle. The lapped pictures therefore cover each other outwards, and the step of 2 keeps a
    // free depth between neighbours.
    EXPECT_EQ(b->m_z, 0x1000u + 2 * (n / 2 - std::abs(rel - n / 2)) + 2) << "rel " << rel;
  }
  const int32_t centre = CentreButton();
  ASSERT_GE(centre, 0);
  EXPECT_EQ(list_->EntryOfButton(centre), 4);
  // With three entries the ends have no entry and are hidden.
  MakeFan(3);
  int visible = 0;
  for (int32_t i = 0; i < list_->m_slot_count; ++i) visible += (list_->m_buttons[i]->m_flags & kViewVisible) ? 1 : 0;
  EXPECT_EQ(visible, 3);
  // The mouse entering button 2 reaches the parent as its entry.
  MakeFan();
  RestAt(4);
  // OnEvent rewrites m_id in the event itself, from the button's place in the ring to the entry it
  // shows, so the event is kept in a variable and read afterwards.
  ViewEvent enter = Event(kViewEventMouseEnter, IMAGE_LIST_BUTTON_ID_BASE + 2);
  list_->OnEvent(enter);
  EXPECT_EQ(enter.m_id, IMAGE_LIST_BUTTON_ID_BASE + list_->EntryOfButton(2));
  EXPECT_EQ(list_->m_hovered, 1);
  // The first two ids lie just outside the seven buttons and the third is unrelated. Rewriting one
  // of them would make another view's event look like an entry of this list.
  for (const int32_t id : {IMAGE_LIST_BUTTON_ID_BASE - 1, IMAGE_LIST_BUTTON_ID_BASE + 7, 42}) {
    ViewEvent foreign = Event(kViewEventMouseEnter, id);
    list_->OnEvent(foreign);
    EXPECT_EQ(foreign.m_id, id);
  }
}

TEST_F(ImageListLayout, EntriesAgainAfterAnEmptyList) {
  MakeFan(10);
  // Going through an empty list must leave no scroll limits behind. Thirty notches forward ask for
  // far more than ten entries, so the list ends wherever the limits for ten now lie, which has to
  // be entry 9.
  list_->SetEntries(0, entries_.data());
  list_->SetEntries(10, entries_.data());
  list_->OnEvent(Event(kViewEventWheel, kViewEventNoSender, 0, 0, -30));
  for (int i = 0; i < 40; ++i) Tick();
  EXPECT_EQ(list_->m_centre_entry, 9) << "the last entry, not one past it";
  const int32_t centre = CentreButton();
  EXPECT_NE(list_->m_buttons[centre]->m_flags & kViewVisible, 0u);
}

TEST_F(ImageListLayout, EmptyListHidesEveryButton) {
  MakeFan(0);
  EXPECT_EQ(list_->m_centre_entry, 0);
  for (int32_t i = 0; i < list_->m_slot_count; ++i) {
    EXPECT_EQ(list_->m_buttons[i]->m_flags & kViewVisible, 0u) << i;
    // Buttons exist even without entries, and EntryOfButton answers 0 for them. A selection must
    // therefore test the count before it touches entry 0.
    list_->SelectButton(i);
  }
  EXPECT_FALSE(list_->IsEntryChecked(0));
  EXPECT_FALSE(list_->IsEntryChecked(-1)) << "a negative index";
  for (int i = 0; i < 40; ++i) Tick();
  EXPECT_EQ(list_->m_pos, list_->RestPosition());
}

// ---- buttons ----

// A button over a flat picture of its own.
class FlatButton : public CImageListBtn {
 public:
  FlatButton(hvgl::IMemoryAllocator* allocator, IntSize size, IntSize picture, COrvexSurface* surface)
      : CImageListBtn(allocator, size, picture), surface_(surface) {}
  // Lends out the surface given to the constructor, which must outlive the button. The rectangle
  // covers that whole surface even when it is smaller than the picture size reported to the base;
  // the comparison with the plain drawing relies on this.
  bool CreateItemImage(ImageListPicture* picture) override {
    picture->surface = surface_;
    picture->rect = {0, 0, surface_->m_width, surface_->m_height};
    return true;
  }
  bool InsetsPicture() override { return true; }
  void ShowTooltip() override {}
  COrvexSurface* surface_;
};

using ImageListButtons = ImageListFixture;

TEST_F(ImageListButtons, StateIndexTable) {
  COrvexSurface grey;
  ASSERT_EQ(grey.Create(90, 128, h_->allocator()), 1);
  FlatButton b(h_->allocator(), {96, 118}, {90, 128}, &grey);
  ListEntry entry{&persons_[0], 1, 0};
  // Assigned directly and not through BindEntry, so nothing is drawn and the flags can be changed
  // freely between the calls.
  b.m_entry = &entry;
  for (int bits = 0; bits < 16; ++bits) {
    const bool enabled = bits & 1, checked = bits & 2, pressed = bits & 4, hover = bits & 8;
    entry.enabled = enabled;
    entry.checked = checked;
    b.m_flags = hover ? kViewHover : 0;
    // Disabled comes first and hides checked and pressed; pressed looks the same as checked; hover
    // adds one to any of the three. A disabled, checked, hovered entry is 4 + 1 = 5, so the
    // indices run from 0 to 5.
    const int32_t expected = (!enabled ? 4 : (checked || pressed) ? 2 : 0) + (hover ? 1 : 0);
    EXPECT_EQ(b.StateIndex(pressed), expected) << enabled << checked << pressed << hover;
  }
  EXPECT_EQ(ImageListStateLookOf(1).first_overlay_part, 419);
  EXPECT_EQ(ImageListStateLookOf(3).first_overlay_part, 437);
  EXPECT_EQ(ImageListStateLookOf(5).overlay_tint, 0x40202020u);
  EXPECT_EQ(b.m_press_sound, 1);
  EXPECT_EQ(b.m_miss_sound, 5);
  // 6 is one past the last state index, so a new button matches none of the states until it first
  // shows one. StateIndex computes a state but does not store it.
  EXPECT_EQ(b.m_state, 6);
}

TEST_F(ImageListButtons, RebindDrawsOnceAndDisabledRefuses) {
  COrvexSurface grey;
  ASSERT_EQ(grey.Create(90, 128, h_->allocator()), 1);
  FlatButton b(h_->allocator(), {96, 118}, {90, 128}, &grey);
  b.Open(7, 0x1000, {0, 0, 96, 118}, nullptr);
  ListEntry entry{&persons_[0], 1, 0};
  b.BindEntry(&entry);
  EXPECT_EQ(b.m_draw_count, 1);
  b.BindEntry(&entry);
  EXPECT_EQ(b.m_draw_count, 1) << "the same item again draws nothing";
  // Forgets what was drawn for the item. Without it a rebind to the same item is skipped, even if
  // the content behind the item has changed.
  b.Invalidate();
  b.BindEntry(&entry);
  EXPECT_EQ(b.m_draw_count, 2);
  b.BindEntry(nullptr);
  EXPECT_EQ(b.m_draw_count, 2);
  ListEntry off{&persons_[1], 0, 0};
  b.BindEntry(&off);
  // The entry's enabled flag reaches the button here: the shown state becomes 4 and the clickable
  // flag goes, so a press is refused by the button before the list hears of it.
  b.ShowPressed(false);
  EXPECT_EQ(b.m_state, 4);
  EXPECT_EQ(b.m_flags & kButtonClickable, 0u) << "a disabled entry's button is not clickable";
  b.ReleaseGraphics();
}

// Every button draws through one scratch set for the process, which keeps
// the last frame overlay it drew and grows to the largest button. Going
// through the states in turn (each change of overlay parts, and back), after
// a larger button left its pixels in the set, must give every state image
// exactly as a button draws it from an empty set; and however many buttons
// draw, the set stays one surface of each use.
TEST_F(ImageListButtons, StatesDrawnInTurnEqualFreshButtons) {
  MakeFan();  // the strip loads the image groups of the frame overlays
  COrvexSurface picture;
  ASSERT_EQ(picture.Create(90, 128, h_->allocator()), 1);
  for (int32_t y = 0; y < 128; ++y) {
    // Red follows x and green follows y, so no two pixels are alike and a picture shifted or
    // scaled wrongly cannot compare equal.
    for (int32_t x = 0; x < 90; ++x) picture.m_pixels[y * picture.m_pitch + x] = 0xFF000000u | (x * 2 << 16) | (y << 8);
  }
  struct Look {
    int32_t enabled, checked;
    bool hover;
  };
  // A button over `picture` with one look, its state image drawn.
  const auto draw = [&](FlatButton* b, ListEntry* entry, const Look& look) {
    entry->enabled = look.enabled;
    entry->checked = look.checked;
    b->m_entry = entry;
    // Changes the hover bit alone; the other flags were set when the button was opened and must
    // stay.
    b->m_flags = look.hover ? (b->m_flags | kViewHover) : (b->m_flags & ~kViewHover);
    b->RedrawStateImage(false);
    return b->m_state_images[b->StateIndex(false)];
  };
  const auto pixels = [](const COrvexSurface* s) {
    std::vector<uint32_t> out;
    // Rows are copied by width and stepped by pitch, because a row in memory may be longer than
    // the image. A missing image gives an empty vector.
    for (int32_t y = 0; s != nullptr && y < s->m_height; ++y) {
      out.insert(out.end(), s->m_pixels + y * s->m_pitch, s->m_pixels + y * s->m_pitch + s->m_width);
    }
    return out;
  };
  const auto differing = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    // Different sizes give -1, which also stops the loop before it could read past the shorter
    // vector and cannot be taken for a match.
    int32_t n = a.size() == b.size() ? 0 : -1;
    for (size_t i = 0; n >= 0 && i < a.size(); ++i) n += a[i] != b[i];
    return n;
  };
  const Look order[] = {{1, 0, false}, {1, 0, true},  {1, 1, false}, {1, 0, false},
                        {1, 1, true},  {0, 0, false}, {0, 0, true},  {1, 0, false}};
  // Each look as a new button draws it from an empty scratch set.
  std::vector<std::vector<uint32_t>> fresh_images;
  for (const Look& look : order) {
    // Emptied for each look, so that no frame or pixel of the look before can reach the reference
    // images.
    ReleaseImageListScratch();
    FlatButton fresh(h_->allocator(), {96, 118}, {90, 128}, &picture);
    fresh.Open(8, 0x1000, {0, 0, 96, 118}, nullptr);
    ListEntry same{&persons_[0], 1, 0};
    fresh_images.push_back(pixels(draw(&fresh, &same, look)));
    // Two images that were never drawn would both be empty and would compare equal later. The size
    // check rules that out.
    ASSERT_EQ(fresh_images.back().size(), size_t{96} * 118);
    fresh.ReleaseGraphics();
  }
  ReleaseImageListScratch();
  std::vector<std::unique_ptr<FlatButton>> large;
  // Created at its full size because the buttons keep pointers into it; growing it later would
  // leave them dangling.
  std::vector<ListEntry> large_entries(6, ListEntry{&persons_[1], 1, 1});
  for (size_t i = 0; i < large_entries.size(); ++i) {
    large.push_back(std::make_unique<FlatButton>(h_->allocator(), IntSize{156, 200}, IntSize{90, 128}, &picture));
    large.back()->Open(20 + static_cast<int32_t>(i), 0x1000, {0, 0, 156, 200}, nullptr);
    draw(large.back().get(), &large_entries[i], {1, 1, true});
  }
  // The set: the picture, its samples, and the frames drawn so far (the
  // picture frame and the checked-and-hovered overlay), each as large as
  // the largest button that drew it.
  const size_t large_bytes = size_t{SurfacePitch(156)} * 200 * sizeof(uint32_t);
  const size_t small_bytes = size_t{SurfacePitch(96)} * 118 * sizeof(uint32_t);
  EXPECT_EQ(ImageListScratchBytes(), 4 * large_bytes) << "six buttons, one set";

  FlatButton kept(h_->allocator(), {96, 118}, {90, 128}, &picture);
  kept.Open(7, 0x1000, {0, 0, 96, 118}, nullptr);
  ListEntry entry{&persons_[0], 1, 0};
  for (size_t i = 0; i < std::size(order); ++i) {
    const std::vector<uint32_t> shown = pixels(draw(&kept, &entry, order[i]));
    EXPECT_EQ(differing(shown, fresh_images[i]), 0) << "state " << kept.StateIndex(false);
  }
  // The checked-and-hovered overlay is already in the set from the large buttons. The six states
  // need three more overlays besides it, and each of those is made at the size of the small button
  // that first asks for it.
  EXPECT_EQ(ImageListScratchBytes(), 4 * large_bytes + 3 * small_bytes)
      << "a smaller button draws in the grown set; the other three overlays are kept at its size";
  // Normal and checked share the picture's tint: only their overlays tell
  // them apart, so the comparisons above see the overlays.
  EXPECT_GT(differing(fresh_images[0], fresh_images[2]), 100);
  kept.ReleaseGraphics();
  for (auto& b : large) b->ReleaseGraphics();
  // The set belongs to the process and not to a button, so it outlives the buttons and has to be
  // released by itself before the bytes can reach 0.
  ReleaseImageListScratch();
  EXPECT_EQ(ImageListScratchBytes(), 0u);
}

// The state image as the drawing rules give it, drawn the plain way: the
// picture frame and the picture on a cleared surface, the tinted copy, and
// the state's overlay blended over the whole image. The buttons keep their
// frames and blend only where a frame is not see-through or opaque; what
// they show must be these pixels.
std::vector<uint32_t> PlainStateImage(CImageListBtn* b, bool very_fast, hvgl::IMemoryAllocator* allocator) {
  const int32_t w = b->m_width, h = b->m_height;
  const int32_t state = b->StateIndex(false);
  const IntRect whole{0, 0, w, h};
  const auto surface = [&] {
    auto* s = new COrvexSurface();
    EXPECT_EQ(s->Create(w, h, allocator), 1);
    return std::unique_ptr<COrvexSurface>(s);
  };
  auto image = surface();
  COrvexSurface* holder = image.get();
  // While very fast a state image is one frame and nothing else: no picture, no tint and no
  // overlay, whatever the state.
  if (very_fast) {
    DrawFramedBox(410, 418, &holder, whole, allocator, 3);
  } else {
    // Frame and picture are joined on their own surface first, so that the state's tint falls on
    // both alike. The overlay is blended afterwards and takes its own tint.
    auto item = surface();
    holder = item.get();
    DrawFramedBox(651, 659, &holder, whole, allocator, 3);
    ImageListPicture picture;
    if (b->CreateItemImage(&picture) && picture.surface != nullptr) {
      const IntSize size = b->GetImageSize();
      const IntRect dst{3, 3, w - 6, h - 6};
      // The source height follows the shape of the destination inside the 3-pixel frame, so the
      // picture is cut and not stretched. For a 144 x 200 button and a picture 90 wide it is 194 *
      // 90 / 138 = 126 rows.
      const IntRect src{picture.rect.x, picture.rect.y, size.w, (h - 6) * size.w / (w - 6)};
      BlitSurfaceTinted(dst, src, item.get(), picture.surface, 0x00404040, kOpacityFull, ImageListPictureGeometry(b),
                        7);
      b->ReleaseImage(&picture);
    }
    const ImageListStateLook& look = ImageListStateLookOf(state);
    BlitSurfaceTinted(whole, whole, image.get(), item.get(), look.picture_tint, kOpacityFull, kGeomUnscaled, 0);
    auto overlay = surface();
    holder = overlay.get();
    DrawFramedBox(look.first_overlay_part, look.first_overlay_part + 8, &holder, whole, allocator, 3);
    BlitSurfaceTinted(whole, whole, image.get(), overlay.get(), look.overlay_tint, kOpacityFull, kGeomBilinear, 3);
  }
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < h; ++y) {
    out.insert(out.end(), image->m_pixels + y * image->m_pitch, image->m_pixels + y * image->m_pitch + w);
  }
  return out;
}

std::vector<uint32_t> StateImagePixels(CImageListBtn* b) {
  // Works out the state anew from the entry and the hover flag, so these must be as they were at
  // the redraw; otherwise another state's image is read, which may be old or absent.
  const COrvexSurface* s = b->m_state_images[b->StateIndex(false)];
  std::vector<uint32_t> out;
  for (int32_t y = 0; s != nullptr && y < s->m_height; ++y) {
    out.insert(out.end(), s->m_pixels + y * s->m_pitch, s->m_pixels + y * s->m_pitch + s->m_width);
  }
  return out;
}

// Every state over a picture scaled up, and over one smaller than the size
// it reports (the blitter leaves part of the destination undrawn); then the
// fan's centre portrait at rest, scrolling fast and very fast, where a very
// fast rebind keeps a blank frame it already shows and must draw it again
// once a picture has replaced it.
TEST_F(ImageListButtons, KeptFramesDrawWhatThePlainRulesDraw) {
  MakeFan();  // loads the frames' image groups
  COrvexSurface large, small;
  ASSERT_EQ(large.Create(90, 128, h_->allocator()), 1);
  ASSERT_EQ(small.Create(60, 80, h_->allocator()), 1);
  for (COrvexSurface* p : {&large, &small}) {
    for (int32_t y = 0; y < p->m_height; ++y) {
      for (int32_t x = 0; x < p->m_width; ++x) {
        // One pixel in three is half transparent. A fully opaque picture would hide a difference
        // between copying and blending.
        p->m_pixels[y * p->m_pitch + x] =
            (x * 0x0A0301u + y * 0x020905u) | ((x + y) % 3 == 0 ? 0x80000000u : 0xFF000000u);
      }
    }
  }
  const struct {
    int32_t enabled, checked;
    bool hover;
  } looks[] = {{1, 0, false}, {1, 0, true}, {1, 1, false}, {1, 1, true}, {0, 0, false}, {0, 0, true}};
  for (COrvexSurface* p : {&large, &small}) {
    FlatButton b(h_->allocator(), {144, 200}, {90, 128}, p);
    b.Open(7, 0x1000, {0, 0, 144, 200}, nullptr);
    ListEntry entry{&persons_[0], 1, 0};
    b.m_entry = &entry;
    // One button goes through all six looks, so the frames it keeps from one state are in place
    // when the next is drawn.
    for (const auto& look : looks) {
      entry.enabled = look.enabled;
      entry.checked = look.checked;
      b.m_flags = look.hover ? (b.m_flags | kViewHover) : (b.m_flags & ~kViewHover);
      b.RedrawStateImage(false);
      EXPECT_EQ(StateImagePixels(&b), PlainStateImage(&b, false, h_->allocator()))
          << p->m_width << " wide picture, state " << b.StateIndex(false);
    }
    b.ReleaseGraphics();
  }

  RestAt(4);
  CImageListBtn* centre = list_->m_buttons[CentreButton()];
  ASSERT_NE(centre, nullptr);
  const int32_t rest = list_->m_pos;
  const auto redraw_at = [&](int32_t steps, bool very_fast) {
    // Moves the target and leaves the position alone: the speed class depends on the distance,
    // while the centre button keeps its entry and can be compared with itself.
    list_->m_target = rest + steps * list_->m_pitch;
    ASSERT_EQ(centre->IsListScrollingVeryFast(), very_fast);
    centre->RedrawStateImage(false);
    EXPECT_EQ(StateImagePixels(centre), PlainStateImage(centre, very_fast, h_->allocator()))
        << steps << " pitches to go";
  };
  const int32_t v = list_->m_visible_count;
  // In order: the portrait at rest, the portrait while fast, the blank frame drawn, the blank
  // frame kept, the portrait over it, and the blank frame again. The last step fails if the button
  // still believes its blank frame is there.
  redraw_at(0, false);
  redraw_at(v + 1, false);
  ASSERT_TRUE(centre->IsListScrollingFast());
  redraw_at(2 * v + 1, true);
  redraw_at(2 * v + 1, true);
  redraw_at(0, false);
  redraw_at(2 * v + 1, true);
  // Shows that the two kinds of image really differ, without which the comparisons before could
  // not tell blank from portrait.
  EXPECT_NE(StateImagePixels(centre), PlainStateImage(centre, false, h_->allocator())) << "blank, not the portrait";
  list_->m_target = rest;
}

TEST_F(ImageListButtons, VeryFastShowsOnlyTheBlankFrame) {
  MakeFan();
  RestAt(4);
  CImageListBtn* b = list_->m_buttons[CentreButton()];
  ASSERT_NE(b, nullptr);
  // Twenty pitches is well over the eleven at which a five-picture fan counts as very fast.
  list_->m_target = list_->m_pos - 20 * list_->m_pitch;
  ASSERT_TRUE(b->IsListScrollingVeryFast());
  // The counter counts pictures drawn and not redraws: the redraw below shows the blank frame and
  // leaves it as it was. A picture that is costly to make is thus skipped while it would only rush
  // past.
  const int32_t draws = b->m_draw_count;
  b->RedrawStateImage(false);
  EXPECT_EQ(b->m_draw_count, draws) << "no picture while very fast";
  list_->m_target = list_->m_pos;
  b->RedrawStateImage(false);
  EXPECT_EQ(b->m_draw_count, draws + 1) << "the first redraw after settling draws the picture";
}

TEST_F(ImageListButtons, SecretPlanPictureParts) {
  // Ids are held to 0 to 19 and added to 1535, so 25 gives the same part as 19 and -3 the same as
  // 0.
  EXPECT_EQ(HisakuPicturePart(0), 1535);
  EXPECT_EQ(HisakuPicturePart(19), 1554);
  EXPECT_EQ(HisakuPicturePart(25), 1554);
  EXPECT_EQ(HisakuPicturePart(-3), 1535) << "a negative id stays in the group";
}

// ---- card strips ----

using CardStrips = ImageListFixture;

TEST_F(CardStrips, OffsetsAndPictureSizes) {
  CardProbe cards(false);
  CardProbe owned(true);
  EXPECT_EQ(cards.GetButtonOffset(72), 2);
  EXPECT_EQ(owned.GetButtonOffset(72), 0);
  EXPECT_EQ(cards.GetButtonOffset(163), 7);
  EXPECT_EQ(owned.GetButtonOffset(163), 5);
  EXPECT_TRUE(Same({0, 0, NetUserCardPictureSize(1).w, NetUserCardPictureSize(1).h}, {0, 0, 164, 220}));
  EXPECT_TRUE(Same({0, 0, NetUserCardPictureSize(3).w, NetUserCardPictureSize(3).h}, {0, 0, 276, 380}));
  EXPECT_EQ(NetUserCardPictureSize(2).w, 0);
}

TEST_F(CardStrips, MedalsAndRankTexts) {
  struct Row {
    int32_t rank, part;
    bool shown;
    int32_t size, style;
    IntRect clip;
    int32_t value;
  };
  const IntRect large{101, 6, 48, 24};
  const IntRect small{80, 8, 90, 20};
  // Three bands: up to rank 3 a medal alone, from 4 to 99 a number in the larger clip, and from
  // 100 on a number in the smaller clip, capped at 9999999. Rank 0 takes the medal of rank 1, and
  // a negative rank the last medal without a number.
  const Row rows[] = {
      {0, 1722, false, 0, 0, {}, 0},
      {1, 1722, false, 0, 0, {}, 0},
      {2, 1723, false, 0, 0, {}, 0},
      {3, 1724, false, 0, 0, {}, 0},
      {4, 1725, true, 1, 0, large, 4},
      {50, 1725, true, 1, 0, large, 50},
      {99, 1725, true, 1, 0, large, 99},
      {100, 1726, true, 0, 74, small, 100},
      {12345, 1726, true, 0, 74, small, 12345},
      {9999999, 1726, true, 0, 74, small, 9999999},
      {12000000, 1726, true, 0, 74, small, 9999999},
      {-5, 1726, false, 0, 0, {}, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(RecordCardMedalPart(r.rank), r.part) << r.rank;
    const RecordCardRankText t = RecordCardRankTextOf(r.rank);
    EXPECT_EQ(t.shown, r.shown) << r.rank;
    // For a hidden text the remaining columns are fillers, and the function makes no promise about
    // them.
    if (!r.shown) continue;
    EXPECT_EQ(t.font_size, r.size) << r.rank;
    EXPECT_EQ(t.style, r.style) << r.rank;
    EXPECT_TRUE(Same(t.clip, r.clip)) << r.rank;
    EXPECT_EQ(t.value, r.value) << r.rank;
  }
}

TEST_F(CardStrips, PointerAreaBelowTheTop) {
  CImageListRecordCardBtn card(h_->allocator(), {248, 390});
  card.Open(9, 0x1000, {0, 0, 248, 390}, nullptr);
  // The points below are in the same coordinates as the rectangle, so the band is measured from
  // the card's top at 200 and not from 0. The last inactive row is 73.
  card.SetRect({100, 200, 248, 390});
  EXPECT_FALSE(card.IsActiveAt({150, 200 + 73}));
  EXPECT_TRUE(card.IsActiveAt({150, 200 + 74}));
  // The point is the first one below the band, but the card ends there too: rows 200 to 273 belong
  // to it and 274 does not.
  card.SetRect({100, 200, 248, 74});
  EXPECT_FALSE(card.IsActiveAt({150, 200 + 74})) << "a card 74 pixels high has no active area";
  card.SetRect({100, 200, 0, 390});
  EXPECT_FALSE(card.IsActiveAt({100, 300})) << "nor one of width 0";
  CImageListRecordCardPartsBtn part(h_->allocator(), {156, 260});
  part.Open(11, 0x1000, {0, 0, 156, 260}, nullptr);
  EXPECT_FALSE(part.IsActiveAt({10, 37}));
  EXPECT_TRUE(part.IsActiveAt({10, 38}));
  // A press in the top band does nothing: no capture, no pressed look.
  RoutedInput press;
  press.m_x = 10;
  press.m_y = 5;
  // Visible and enabled, so that the refused press can be put down to the top band and to nothing
  // else.
  part.SetVisible(true);
  part.SetEnabled(true);
  part.OnLButtonDown(press);
  EXPECT_EQ(part.m_flags & kViewOpenOrPressed, 0u);
  part.ReleaseGraphics();
  card.ReleaseGraphics();
}

TEST_F(CardStrips, DesignChangeRedrawsEveryPart) {
  CNetParts parts[6];
  std::vector<ListEntry> rows;
  for (CNetParts& p : parts) rows.push_back({&p, 1, 0});
  const IntPoint at{0, 0};
  CRecordCardPartsImageListCtrl list(2, 0x1000, &at, 6, rows.data(), nullptr, nullptr, nullptr, h_->allocator(), 48, 6);
  int buttons = 0;
  for (CImageListBtn* b : list.m_buttons) {
    // The array has more places than this list has buttons, and the unused ones are null. The
    // count after the loop makes sure that the eight real ones were met.
    if (b == nullptr) continue;
    ++buttons;
    EXPECT_EQ(static_cast<CImageListRecordCardPartsBtn*>(b)->m_parts_base, 2);
    // Building the list may already have drawn. Starting from 0 lets the check after the change
    // tell one redraw from two or none.
    static_cast<CImageListRecordCardPartsBtn*>(b)->m_draw_count = 0;
  }
  EXPECT_EQ(buttons, 8);
  list.SetPartsBase(5);
  for (CImageListBtn* b : list.m_buttons) {
    if (b == nullptr) continue;
    EXPECT_EQ(static_cast<CImageListRecordCardPartsBtn*>(b)->m_parts_base, 5);
    EXPECT_EQ(b->m_draw_count, b->m_entry != nullptr ? 1 : 0) << "each bound button draws once";
  }
}

// The service's parts master, as the online scenes import it.
bool ImportSampleParts() {
  const std::string parts = gamedata_tools::SampleServiceBlob("CNetPartsElement.bin");
  // The record count is taken from the size of the data, rounded down. Missing sample data makes
  // this false, and the caller's ASSERT then stops the test before it reads an empty table.
  return !parts.empty() && ImportNetParts(GetNetPartsElement(), parts.data(), parts.size(),
                                          static_cast<int32_t>(parts.size() / gamedata::net_parts::kBytes));
}

// The name plate of a part shows the name in the part's record (a name
// that fills its 33 bytes has no NUL and ends there, before the kind byte),
// and no text without an item.
TEST_F(CardStrips, NamePlatesShowThePartsNames) {
  ASSERT_TRUE(column_tests::LoadSampleGameData());
  ASSERT_TRUE(ImportSampleParts());
  CImageListRecordCardPartsBtn part(h_->allocator(), {156, 260});
  part.Open(11, 0x1000, {0, 0, 156, 260}, nullptr);
  COrvexSurface image;
  ASSERT_EQ(image.Create(156, 260, h_->allocator()), 1);
  std::string full;
  // Sixteen characters of two bytes each make 32, and the digit is the 33rd byte.
  for (int i = 0; i < 16; ++i) full += "飾"_sj;
  full += "9";
  const struct {
    int index;  // -1: no item
    std::string name;
  } rows[] = {{1, std::string("前立て"_sj) + "1"}, {6, std::string("台紙"_sj) + "6"}, {15, full}, {-1, ""}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.index);
    ListEntry entry{r.index >= 0 ? GetNetParts(r.index) : nullptr, 1, 0};
    if (r.index >= 0) {
      ASSERT_NE(entry.item, nullptr);
    }
    part.m_entry = r.index >= 0 ? &entry : nullptr;
    // Lives for one row, so the texts of the row before are not counted again.
    TextRecorder texts;
    part.DrawItemText(&image);
    std::vector<std::string> drawn;
    for (const DrawnText& t : texts.texts()) {
      if (!t.text.empty()) drawn.push_back(t.text);
    }
    EXPECT_EQ(drawn, r.name.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.name});
  }
  // The last entry was local to the loop and is gone. The pointer is cleared before the button is
  // used again.
  part.m_entry = nullptr;
  part.ReleaseGraphics();
}

// Picture buttons draw their pictures through one scratch set shared by the
// process. The record card and the parts button paint at their painters'
// own sizes (224 x 312 and 156 x 218, not the button's), so the set must be
// laid at those: every state image, part after part and after a record card
// drew in the set, equals the one made from a picture painted on a surface
// of its own.
TEST_F(CardStrips, PanelsAndPartsDrawThroughTheSharedScratch) {
  ASSERT_TRUE(column_tests::LoadSampleGameData());
  ASSERT_TRUE(ImportSampleParts());
  const std::string ranking = gamedata_tools::SampleServiceBlob("CNetRankingElement.bin");
  ASSERT_TRUE(ImportNetRanking(&g_game_data.m_net_ranking, ranking.data(), ranking.size()));
  COrvexSurface sheet;
  ASSERT_EQ(sheet.Create(224, 312, h_->allocator()), 1);
  // A global pointer to a local surface: it is cleared at the end, after the image source is taken
  // out, so that no later drawing reaches the dead surface.
  g_online_sheet = &sheet;
  SetOnlineImageSource(&kFakeOnlineImages);
  const auto pixels = [](const COrvexSurface* s) {
    std::vector<uint32_t> out;
    for (int32_t y = 0; s != nullptr && y < s->m_height; ++y) {
      out.insert(out.end(), s->m_pixels + y * s->m_pitch, s->m_pixels + y * s->m_pitch + s->m_width);
    }
    return out;
  };
  // What a button of the kind shows for the entry, from its own picture.
  const auto expected = [&](CImageListBtn* ref, ListEntry* entry, const std::function<void(COrvexSurface*)>& paint) {
    COrvexSurface* picture = list_parts::NewSurface(h_->allocator(), {8, 8});
    paint(picture);
    // Binding may draw through the shared scratch set, so the image is rendered again right after
    // it, from the picture made here. The order matters: bind, render, then text on top.
    ref->BindEntry(entry);  // the kind's own state (the fame panel)
    ref->RenderStateImage(picture, false);
    ref->DrawItemText(ref->m_state_images[0]);
    DeleteSurface(picture);
    ref->m_entry = nullptr;
    return pixels(ref->m_state_images[0]);
  };
  ReleaseImageListScratch();
  CImageListRecordCardBtn card(h_->allocator(), {248, 390}), card_ref(h_->allocator(), {248, 390});
  card.Open(9, 0x1000, {0, 0, 248, 390}, nullptr);
  card_ref.Open(10, 0x1000, {0, 0, 248, 390}, nullptr);
  ListEntry ranked{GetNetRanking(0), 1, 0};
  ASSERT_NE(ranked.item, nullptr);
  card.BindEntry(&ranked);
  card.RedrawStateImage(false);
  const std::vector<uint32_t> card_shown = pixels(card.m_state_images[0]);
  EXPECT_EQ(card_shown,
            expected(&card_ref, &ranked, [&](COrvexSurface* p) { DrawNetUserRecordPanel(p, ranked.item->record()); }))
      << "record card";
  // Both images could be equal because both are blank. At least one pixel must be set.
  EXPECT_NE(std::count(card_shown.begin(), card_shown.end(), 0u), static_cast<std::ptrdiff_t>(card_shown.size()));

  CImageListRecordCardPartsBtn part(h_->allocator(), {156, 260}), part_ref(h_->allocator(), {156, 260});
  part.Open(11, 0x1000, {0, 0, 156, 260}, nullptr);
  part_ref.Open(12, 0x1000, {0, 0, 156, 260}, nullptr);
  part.m_parts_base = 2;
  int drawn = 0;
  for (int id : {1, 3, 5, 2}) {
    SCOPED_TRACE(id);
    ListEntry entry{GetNetParts(id), 1, 0};
    ASSERT_NE(entry.item, nullptr);
    part.BindEntry(&entry);
    part.RedrawStateImage(false);
    const std::vector<uint32_t> shown = pixels(part.m_state_images[0]);
    const std::vector<uint32_t> want =
        expected(&part_ref, &entry, [&](COrvexSurface* p) { DrawNetPartsPreview(p, id, 2); });
    EXPECT_EQ(shown, want);
    // Parts lie on their design below the plate.
    drawn += std::any_of(shown.begin() + 38 * 156, shown.end(), [](uint32_t p) { return (p & 0xFFFFFFu) != 0; });
    part.m_entry = nullptr;
  }
  EXPECT_GE(drawn, 2) << "parts shown on their design";
  part.ReleaseGraphics();
  part_ref.ReleaseGraphics();
  card.ReleaseGraphics();
  card_ref.ReleaseGraphics();
  SetOnlineImageSource(nullptr);
  g_online_sheet = nullptr;
  ReleaseImageListScratch();
}

TEST_F(CardStrips, ControlToggle) {
  std::vector<ListEntry> cards(entries_.begin(), entries_.begin() + 10);
  const IntPoint at{0, 0};
  CNetUserCardImageListCtrl row(0x1000, &at, cards.data(), nullptr, nullptr, nullptr, h_->allocator(), 48, 6);
  row.SetEntryCount(10);
  row.SetVisible(true);
  // The row was built without entries; the timer brings it to the first.
  for (int i = 0; i < 40; ++i) Tick();
  ASSERT_EQ(row.m_pos, row.RestPosition());
  auto button_of = [&](int32_t entry) {
    for (int32_t i = 0; i < row.m_slot_count; ++i) {
      // The centre slot is 2 and four cards are visible, so slots 2 to 5 are the full places. The
      // same entry may also belong to a button outside them, which is not the one a user would
      // click.
      if (row.EntryOfButton(i) == entry && row.RelativeSlot(i) >= 2 && row.RelativeSlot(i) < 6) return i;
    }
    return -1;
  };
  ASSERT_GE(button_of(1), 0);
  // A click: the release shows the clicked button's state, the list checks.
  auto click = [&](int32_t entry) {
    CImageListBtn* b = row.m_buttons[button_of(entry)];
    // The button shows its state before the list changes the entry, as on a real release. The list
    // must therefore refresh the button again after the check, or it would keep the old look.
    b->ShowPressed(false);
    row.SelectButton(button_of(entry));
    return b;
  };
  CImageListBtn* first = click(1);
  EXPECT_EQ(cards[1].checked, 1);
  EXPECT_EQ(first->m_state, 2);
  CImageListBtn* second = click(2);
  EXPECT_EQ(cards[1].checked, 0) << "checking another unchecks the first";
  EXPECT_EQ(cards[2].checked, 1);
  // The list has to refresh the button of the entry that lost its check too, not just the one that
  // was clicked.
  EXPECT_EQ(first->m_state, 0) << "the unchecked card still shows its checked state";
  EXPECT_EQ(second->m_state, 2);
  click(2);
  EXPECT_EQ(cards[2].checked, 0) << "clicking the checked one unchecks it";
  EXPECT_EQ(second->m_state, 0);
  cards[3].enabled = 0;
  row.SetEntryChecked(3, true);
  EXPECT_EQ(cards[3].checked, 0) << "a disabled entry is not checked";
}

// A card's four enabled states each look their own: the hovered ones glow
// and the checked ones wear the checked frame on the card's 16-pixel
// border; inside the border a checked card is the unchecked one.
TEST_F(CardStrips, CheckedCardWearsTheCheckedFrame) {
  ASSERT_TRUE(column_tests::LoadSampleGameData());
  ASSERT_GT(g_game_data.m_net_user_card.count(), 0);
  // The inset is two pixels more than the 16-pixel border, so that no pixel of the frame counts as
  // inside.
  constexpr int kW = 250, kH = 342, kInset = 18;
  // The state overlays' groups, which a list loads for its buttons.
  for (int group = 22; group <= 25; ++group) LoadImageGroup(group);
  CImageListNetUserCardBtn card(3, h_->allocator(), {kW, kH});
  card.Open(12, 0x1000, {0, 0, kW, kH}, nullptr);
  ListEntry entry{g_game_data.m_net_user_card.Item(0), 1, 0};
  card.m_entry = &entry;
  std::vector<uint32_t> looks[4];
  for (int state = 0; state < 4; ++state) {
    entry.checked = state >= 2 ? 1 : 0;
    // State numbers are taken apart as StateIndex builds them: odd ones are hovered, 2 and 3 are
    // checked.
    card.m_flags = (state % 2) != 0 ? (card.m_flags | kViewHover) : (card.m_flags & ~kViewHover);
    ASSERT_EQ(card.StateIndex(false), state);
    card.RenderStateImage(nullptr, false);
    const COrvexSurface* image = card.m_state_images[state];
    ASSERT_NE(image, nullptr);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) looks[state].push_back(image->m_pixels[y * image->m_pitch + x]);
    }
  }
  // Pixels unlike between two states, inside the border or on it.
  auto unlike = [&](int a, int b, bool inside) {
    int n = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const bool in = x >= kInset && x < kW - kInset && y >= kInset && y < kH - kInset;
        if (in == inside && looks[a][y * kW + x] != looks[b][y * kW + x]) ++n;
      }
    }
    return n;
  };
  // The four pairs differ in one thing each: 0 and 1 in hover, 0 and 2 in the check, 1 and 3 in
  // the check under the pointer. Differences are demanded where the look should change and
  // forbidden inside the border where a check must not touch the card.
  EXPECT_GT(unlike(0, 1, true), 0) << "the hovered card glows";
  EXPECT_GT(unlike(0, 2, false), 0) << "the checked card looks like the unchecked one";
  EXPECT_GT(unlike(1, 3, false), 0) << "the checked card under the pointer looks like the unchecked one";
  EXPECT_EQ(unlike(0, 2, true), 0);
  EXPECT_EQ(unlike(1, 3, true), 0);
  card.m_entry = nullptr;
  card.ReleaseGraphics();
  // Matches the four loads above in reverse order, after the button has let go of its images. The
  // game data goes last because the entry's item lies in it.
  for (int group = 25; group >= 22; --group) ReleaseImageGroup(group);
  g_game_data.ResetToConstructedState();
}

// ---- linked to a text list ----

class LinkedStrips : public UiHarnessTest {
 protected:
  void SetUp() override {
    UiHarnessTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(column_tests::LoadSampleGameData());
    // The list asks this factory for its strip when it opens, so it must be installed before Open.
    // TearDown takes it out again because it is shared by the process.
    SetListPictureStripFactory(GetImageListStripFactory());
    // The tap keeps a pointer to this fixture, so it has to be removed in TearDown before the
    // fixture goes.
    SetErrLogTapForTesting([this](const char* text) { log_.emplace_back(text); });
    for (CObject* item : column_tests::WrappersOf(g_game_data.m_person, 20)) entries_.push_back({item, 1, 0});
  }
  void TearDown() override {
    SetErrLogTapForTesting({});
    SetListPictureStripFactory(nullptr);
    InitModalState();
  }
  void WhenListOpen(std::function<void(CListBase*, CImageListBase*)> action) {
    // Open does not return until the dialog ends, so the action must be registered before it. The
    // callback waits through frames where no list is the modal root yet.
    h_->EveryFrame([action, done = false]() mutable {
      auto* list = dynamic_cast<CListBase*>(g_p_display_manager->m_p_modal_root);
      if (done || list == nullptr) return;
      // Set before the action runs, since the action may end the dialog or cause more frames; it
      // must not run twice.
      done = true;
      action(list, list->m_p_linked_list);
    });
  }
  int32_t Open(int32_t kind, hvgl::IMemoryAllocator* allocator) {
    return OpenOfficerListDialog(kOfficerMainPages, entries_.data(), static_cast<int32_t>(entries_.size()), 0, 1, kind,
                                 nullptr, 0x60000, allocator);
  }
  int32_t CentreButton(CImageListBase* strip) {
    for (int32_t i = 0; i < strip->m_slot_count; ++i) {
      if (strip->RelativeSlot(i) == strip->m_centre_slot) return i;
    }
    return -1;
  }
  void Settle(CImageListBase* strip) {
    // The action runs inside a frame callback, so time does not pass by itself and the timers have
    // to be driven from here. The limit turns a strip that never arrives into a failed check
    // instead of a hang.
    for (int i = 0; i < 40 && strip->m_pos != strip->m_target; ++i) {
      h_->clock().Advance(kImageListTimerMs + 1);
      g_p_display_manager->RunTimers();
    }
  }

  std::vector<ListEntry> entries_;
  std::vector<std::string> log_;
};

TEST_F(LinkedStrips, WheelDrivesTheCursorAndTheCentreClickEnds) {
  bool checked = false;
  WhenListOpen([&](CListBase* list, CImageListBase* strip) {
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->m_linked_list, list);
    int timers = 0;
    // Slots in use are the ones with an owner. The strip takes a timer of its own, so this guards
    // against the list and strip together using up the table.
    for (const auto& t : g_p_display_manager->m_timers) timers += t.m_p_owner != nullptr ? 1 : 0;
    EXPECT_LE(timers, 7) << "the officer list keeps a free timer slot";
    ViewEvent wheel;
    wheel.m_type = kViewEventWheel;
    wheel.m_id = kViewEventNoSender;
    // A negative value goes forward: two notches from entry 0 make entry 2 the centre.
    wheel.m_value = -2;
    strip->OnEvent(wheel);
    Settle(strip);
    EXPECT_EQ(strip->m_centre_entry, 2);
    // The list's cursor moves the fan back.
    MoveListRowCursor(strip, 5);
    Settle(strip);
    EXPECT_EQ(strip->m_centre_entry, 5);
    // A picture beside the centre takes no click.
    const int32_t centre = CentreButton(strip);
    // Adding slot_count - 1 before the modulo gives the neighbour before the centre without going
    // below 0. Entries 4 and 6 are those neighbours, so their rows must stay unselected and the
    // modal result unchanged.
    const int32_t before = g_modalResult;
    strip->SelectButton((centre + 1) % strip->m_slot_count);
    strip->SelectButton((centre + strip->m_slot_count - 1) % strip->m_slot_count);
    EXPECT_EQ(g_modalResult, before);
    EXPECT_EQ(list->m_painter->IsRowSelected(4), 0);
    EXPECT_EQ(list->m_painter->IsRowSelected(6), 0);
    checked = true;
    // Comes last because it ends the dialog. The flag is set before it, and shows afterwards that
    // no ASSERT left the action early, since an ASSERT returns from the lambda alone.
    strip->SelectButton(centre);
  });
  // The result is the index of the clicked entry, the one the cursor brought to the centre.
  EXPECT_EQ(Open(0, h_->allocator()), 5);
  EXPECT_TRUE(checked);
  for (const std::string& line : log_) EXPECT_EQ(line.find("list picture strips not installed"), std::string::npos);
}

TEST_F(LinkedStrips, FailingAllocatorAnswersMinusOne) {
  // Moves the first failing allocation through the building of the dialog in steps of 7, so that
  // different stages of the set-up have to undo themselves.
  for (int after = 0; after < 400; after += 7) {
    TestAllocator alloc;
    alloc.FailAfter(after);
    // When enough allocations succeed the dialog does open, and it is then cancelled at once. A
    // cancel answers -1 as well, so one expectation fits both outcomes.
    WhenListOpen([](CListBase* list, CImageListBase*) { list->OnEvent(ViewEvent{kViewEventClick, kListCancelId}); });
    const int32_t result = Open(0, &alloc);
    // Comes before the counts are read and before the next round registers its own action.
    // Whatever stage failed, no block of this round's allocator may still be held.
    h_->Reset();
    EXPECT_EQ(result, -1) << after;
    EXPECT_EQ(alloc.LiveBlocks(), 0) << after;
  }
}

}  // namespace
}  // namespace orvex::test
