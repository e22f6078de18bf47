// Button groups: single and multiple choice, limits, locking, removal.
#include "ui/widgets/group_button.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/view/view_event.h"
#include "tests/support/test_allocator.h"
#include "tests/support/ui_harness.h"
#include "ui/widgets/image_button.h"

namespace orvex::test {
namespace {

// Drives a group and its member buttons directly, with no window and no real mouse input. Make
// sets the mode and the limits before it adds members with ids from 100 up. Click changes a
// member's checked bit as a button would and then hands the group the event, so the group sees the
// change already made and has to undo it when a limit forbids it. Checked and Clickable give one
// character per member in member order. The group works on raw pointers into members_, so TearDown
// detaches the buttons before the fixture destroys them.
class ButtonGroup : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_NE(UiHarness::Shared(&error), nullptr) << error;
  }
  void Make(int mode, int count, int min, int max) {
    group_.Setup(8, &allocator_, 10, {0, 0, 100, 100}, nullptr);
    group_.m_mode = mode;
    group_.m_min_checked = min;
    group_.m_max_checked = max;
    for (int i = 0; i < count; ++i) {
      members_.push_back(std::make_unique<COrvexButton>());
      members_.back()->m_id = 100 + i;
      group_.AddMember(members_.back().get());
    }
  }
  // What CButton does on a completed click, then the click reaching the
  // group.
  void Click(int i) {
    CButton* m = members_[static_cast<size_t>(i)].get();
    if (m->m_flags & kButtonRadio) {
      m->m_flags |= kViewCheckedOrCatchAll;
    } else {
      m->m_flags ^= kViewCheckedOrCatchAll;
    }
    ViewEvent e;
    e.m_type = kViewEventClick;
    e.m_id = m->m_id;
    group_.OnEvent(e);
  }
  std::string Checked() const {
    std::string s;
    for (const auto& m : members_) s += (m->m_flags & kViewCheckedOrCatchAll) ? 'x' : '.';
    return s;
  }
  std::string Clickable() const {
    std::string s;
    for (const auto& m : members_) s += (m->m_flags & kButtonClickable) ? 'c' : '-';
    return s;
  }
  void TearDown() override {
    for (auto& m : members_) DetachChildView(&group_, m.get());
    group_.ReleaseGraphics();
  }

  TestAllocator allocator_;
  CGroupButton group_;
  std::vector<std::unique_ptr<COrvexButton>> members_;
};

TEST_F(ButtonGroup, SingleChoiceMinimumOne) {
  Make(kGroupSingle, 3, 1, 1);
  Click(0);
  EXPECT_EQ(Checked(), "x..");
  Click(0);
  EXPECT_EQ(Checked(), "x..") << "clicking the checked member keeps it";
  Click(1);
  EXPECT_EQ(Checked(), ".x.");
  EXPECT_EQ(group_.m_checked_count, 1);
  EXPECT_EQ(group_.m_p_current, members_[1].get());
}

// By click the checked radio member stays checked (the button never
// unchecks it); the minimum-0 uncheck is reached programmatically.
TEST_F(ButtonGroup, SingleChoiceMinimumZero) {
  Make(kGroupSingle, 3, 0, 1);
  Click(1);
  Click(1);
  EXPECT_EQ(Checked(), ".x.");
  // Toggling clears the bit first; Select then finds member 1 unchecked and takes it out of the
  // count, 1 to 0, which minimum 0 allows.
  ToggleButtonChecked(members_[1].get());
  group_.Select(members_[1].get(), 0);
  EXPECT_EQ(Checked(), "...");
  EXPECT_EQ(group_.m_checked_count, 0);
  EXPECT_EQ(group_.m_p_current, nullptr);
  group_.Select(members_[2].get(), 0);
  EXPECT_EQ(Checked(), "...") << "a programmatic select of an unchecked member is a deselect";
}

TEST_F(ButtonGroup, MultipleChoiceLimits) {
  Make(kGroupMultiple, 3, 1, 2);
  Click(0);
  Click(1);
  // Members 0 and 1 bring the count to the maximum of 2, so the group clears the bit that this
  // click has just set.
  Click(2);
  EXPECT_EQ(Checked(), "xx.") << "the third is undone";
  EXPECT_EQ(group_.m_checked_count, 2);
  Click(1);
  EXPECT_EQ(Checked(), "x..");
  Click(0);
  EXPECT_EQ(Checked(), "x..") << "unchecking the last one is undone at minimum 1";
  EXPECT_EQ(group_.m_checked_count, 1);
  // Programmatic check of a third member at the maximum: nothing changes.
  members_[2]->m_flags |= kViewCheckedOrCatchAll;
  group_.Select(members_[1].get(), 0);
  EXPECT_EQ(group_.m_checked_count, 1);
}

TEST_F(ButtonGroup, ModeSeventeenLocksTheRestExceptTheHovered) {
  Make(kGroupMultipleLocking, 5, 0, 2);
  // Set before the clicks, as the lock is applied when the count reaches 2: members 2 and 3 lose
  // their clickable bit then, member 4 keeps it.
  members_[4]->m_flags |= kViewHover;
  Click(0);
  Click(1);
  EXPECT_EQ(Checked(), "xx...");
  EXPECT_EQ(Clickable(), "cc--c");
  Click(0);
  EXPECT_EQ(Checked(), ".x...");
  EXPECT_EQ(Clickable(), "ccccc");
}

TEST_F(ButtonGroup, RemoveCurrentAndClearSelection) {
  Make(kGroupSingle, 3, 1, 1);
  Click(2);
  // Removal is not held back by minimum 1: the count drops from 1 to 0. The removed button keeps
  // its own checked bit, which is why Checked still shows it at the end.
  group_.RemoveMember(members_[2].get());
  EXPECT_EQ(group_.m_checked_count, 0);
  EXPECT_EQ(group_.m_p_current, nullptr);
  EXPECT_EQ(group_.CountMembers(), 2);
  EXPECT_EQ(group_.IndexOfMember(members_[2].get()), -1);
  Click(0);
  group_.ClearSelection();
  EXPECT_EQ(Checked(), "..x") << "the removed button is no member any more";
  EXPECT_EQ(group_.m_checked_count, 0);
  EXPECT_EQ(group_.GetMember(5), nullptr);
  EXPECT_EQ(group_.FindMemberById(101), members_[1].get());
}

}  // namespace
}  // namespace orvex::test
