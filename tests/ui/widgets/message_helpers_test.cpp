// The message-window helpers (screen dims, texts beside event pictures, an
// officer's own portrait), the input method reset and the cursors below the
// shell.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/gamedata/game_data.h"
#include "graphics/display/display_manager.h"
#include "graphics/sprites/sprite.h"
#include "graphics/widgets/portraits.h"
#include "graphics/view/view_event.h"
#include "platform/cursors.h"
#include "platform/win_constants.h"
#include "platform/text_input.h"
#include "platform/window_state.h"
#include "tests/ui/widgets/message_ui_support.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/ime_manager.h"
#include "ui/widgets/message_helpers.h"

namespace orvex::test {
namespace {

using MessageHelpers = MessageUiTest;

// A person over a zeroed 264 byte record with just the key and the face word filled in. The record
// is declared before the person, so it is built first and destroyed last.
class Officer {
 public:
  explicit Officer(int face) : record_(264, 0) {
    const uint32_t key = 7;
    std::memcpy(record_.data(), &key, 4);
    // The face takes 12 bits from bit 2 up, and the two bits below are set on purpose: face 3 is
    // stored as 15, so a reader that forgot the shift would not get 3. Face -1 is stored as 0xFFF
    // in those bits.
    const uint32_t word = (static_cast<uint32_t>(face) & 0xFFF) << 2 | 0x3u;
    std::memcpy(record_.data() + 60, &word, 4);
    person_.Attach(record_.data());
  }
  const CPerson* get() const { return &person_; }

 private:
  std::vector<uint8_t> record_;
  CPerson person_;
};

TEST_F(MessageHelpers, ScreenDimWithAndWithoutAShownPicture) {
  // Both passes use the same effect of the shared screen, so the first must bring the nesting back
  // to 0 for the second to count 1 again.
  COrvexScreenEffect& effect = h_->display()->TopmostScreen()->m_effects[kMessageDimEffect];
  for (bool picture_shown : {false, true}) {
    SCOPED_TRACE(picture_shown);
    BeginScreenDim();
    EXPECT_EQ(effect.m_nesting, 1u);
    EXPECT_EQ(effect.m_to, 128);
    // This field carries the length of the fade: 1000 while the dim comes in, 500 once it goes
    // back.
    EXPECT_EQ(effect.m_blit.m_const_depth, 1000u);
    EXPECT_EQ(effect.m_z, kMessageDimZ);
    EXPECT_TRUE(g_mesWin.IsShownOpen());
    EXPECT_EQ(g_mesWin.m_z, kMessageWindowZ);
    COrvexSprite picture;
    // Only the second pass has a picture on the screen. In the first its screen is null from the
    // start, and EndScreenDim must cope with that without fading.
    if (picture_shown) {
      ASSERT_TRUE(AddSpriteToScreen(&picture, h_->display()->TopmostScreen()));
      picture.m_p_screen = h_->display()->TopmostScreen();
    }
    const int frames = h_->frames();
    EndScreenDim(&picture);
    EXPECT_FALSE(g_mesWin.IsShownOpen());
    EXPECT_EQ(picture.m_p_screen, nullptr);
    EXPECT_EQ(effect.m_nesting, 0u);
    EXPECT_EQ(effect.m_blit.m_const_depth, 500u);
    // The close pumps one frame; a picture's fade-out runs 500 ms more.
    if (picture_shown) {
      // Frames are 16 ms apart, so the fade needs at least 500 / 16 = 31 frames on top of the one
      // for the close.
      EXPECT_GE(h_->frames() - frames, 1 + 500 / 16);
    } else {
      EXPECT_EQ(h_->frames() - frames, 1);
    }
  }
}

TEST_F(MessageHelpers, PictureNumbersUpTo36ShowOthersHide) {
  // Every page wait is answered with Enter.
  h_->EveryFrame([] {
    // Enter is sent only while the window catches input, the display does not discard it and no
    // result is set yet. A result other than -1 means the wait is already answered.
    if ((g_mesWin.m_flags & kViewCheckedOrCatchAll) && !(g_p_display_manager->m_input_flags & kInputFlagDiscard) &&
        g_modalResult == -1) {
      g_mesWin.OnEvent(ViewEvent{kViewEventKeyDown, platform::VK_RETURN});
    }
  });
  const Officer officer(3);
  COrvexSprite picture;
  // 36 takes the showing path (picture 36 of the sample tree, the portrait
  // at preset 1); 37 the hiding path (the picture fades out, preset 0).
  const struct {
    int n;
    int preset;
    bool picture_shown;
  } rows[] = {{36, 1, true}, {37, 0, false}};
  // The window is opened once for both rows, so the check in the loop also proves that a message
  // leaves an open window open.
  g_mesWin.Open(kMessageWindowZ);
  // The order of the rows matters: 37 finds the picture that 36 left on the screen, so the null
  // screen after it shows a real removal.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.n);
    ShowMessageWithPicture(row.n, "x", officer.get(), &picture);
    EXPECT_EQ(g_mesWin.m_p_portrait->GetAbsoluteRect(), GetMessageWindowPresetRect(row.preset));
    EXPECT_EQ(picture.m_p_screen != nullptr, row.picture_shown);
    EXPECT_TRUE(g_mesWin.IsShownOpen());
  }
  g_mesWin.Close();
}

TEST_F(MessageHelpers, PersonPortraitFromTheFaceBits) {
  // The odd values serve as a mark: a failing call must leave both the rectangle and the surface
  // pointer as they were.
  IntRect rect{1, 2, 3, 4};
  COrvexSurface* surface = nullptr;
  // The 12 bits 0xFFF must read back as -1, no face, and not as 4095.
  const Officer none(-1);
  EXPECT_EQ(PersonFaceId(none.get()), -1);
  EXPECT_EQ(GetPersonPortraitRect(&rect, &surface, none.get()), kEFail);
  EXPECT_EQ(rect, (IntRect{1, 2, 3, 4})) << "nothing written";
  EXPECT_EQ(surface, nullptr);
  EXPECT_EQ(GetPersonPortraitRect(&rect, &surface, nullptr), kEFail);
  const Officer three(3);
  EXPECT_EQ(PersonFaceId(three.get()), 3) << "bits 0..1 are not the face";
  CornerRect corners{};
  ASSERT_EQ(GetPersonPortrait(&corners, &surface, three.get()), kSOk);
  ASSERT_EQ(GetPersonPortraitRect(&rect, &surface, three.get()), kSOk);
  // The same place in two forms: one call gives corners, the other a position with width and
  // height.
  EXPECT_EQ(rect, (IntRect{corners.left, corners.top, corners.right - corners.left, corners.bottom - corners.top}));
  EXPECT_NE(surface, nullptr);
}

// The harness's scripted display holds the frame window.
class ImeManager : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    h_ = UiHarness::Shared(&error);
    ASSERT_NE(h_, nullptr) << error;
  }
  UiHarness* h_ = nullptr;
};

TEST_F(ImeManager, EndTextInputRestartsTheTextInputAndStoresNeutralModes) {
  platform::FakeDisplay& display = h_->fake_display();
  ASSERT_TRUE(display.text_input_active()) << "on from the window's creation";
  // Modes other than 0 are stored first, so the zeros read below can only come from EndTextInput.
  platform::TextInput::SetModes(5, 7);
  // Earlier calls are dropped because the list is compared whole, including its order: off first,
  // then on.
  display.ClearCalls();
  CImeManager::EndTextInput();
  EXPECT_EQ(display.calls(), (std::vector<std::string>{"textinput 0", "textinput 1"}));
  EXPECT_TRUE(display.text_input_active());
  EXPECT_EQ(platform::TextInput::ConversionMode(), 0u);
  EXPECT_EQ(platform::TextInput::SentenceMode(), 0u);
  const auto window = static_cast<platform::WindowHandle>(1);
  EXPECT_TRUE(CImeManager::IsImeAvailable(window));
  // Availability follows the display's text input state: the same window handle that passed above
  // now fails.
  display.SetTextInput(false);
  EXPECT_FALSE(CImeManager::IsImeAvailable(window));
  EXPECT_FALSE(CImeManager::IsImeAvailable(platform::WindowHandle::kNone));
  EXPECT_FALSE(CImeManager::IsTextEntryActive());
  // Detaching with no text entry active must change nothing.
  CImeManager::DetachTextBuffer();
  EXPECT_FALSE(CImeManager::IsTextEntryActive());
  platform::TextInput::SetCompositionRect(10, 20, 30, 40);
  EXPECT_TRUE(display.Called("textrect 10 20 30 40"));
  // The display is shared and the test starts by requiring active text input, so it is switched on
  // again for whoever runs next.
  display.SetTextInput(true);
}

TEST_F(ImeManager, CursorsBelowTheShell) {
  SetBattleCursor(1);
  EXPECT_EQ(g_current_cursor, 138);
  EXPECT_EQ(platform::CurrentCursorId(), 138);
  // 6 is the first index past the end. The cursor set by index 1 must still be there.
  SetBattleCursor(6);
  EXPECT_EQ(g_current_cursor, 138) << "an index outside 0..5 does nothing";
  SetMoveCursor();
  EXPECT_EQ(platform::CurrentCursorId(), platform::kCursorSizeAll);
  SetDefaultCursor();
  EXPECT_EQ(g_current_cursor, platform::kCursorArrow);
  // The current cursor is a global, put back to 0 so that it does not carry over into other tests.
  g_current_cursor = 0;
}

}  // namespace
}  // namespace orvex::test
