/*
 * Checks how a message box request is turned into a call and how its answer comes back, without
 * opening a real box. A hook, when set, receives the finished call and supplies the answer;
 * otherwise ORVEX_MSGBOX_ANSWER decides, and with neither a hook, that variable nor a display a
 * fixed answer is given. The flag-based entry point takes Win32 type bits and returns Win32 codes
 * such as IDYES. The hook is shared state, so the tests that run without one rely on the fixture
 * having removed it.
 */
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp932.h"
#include "platform/sj.h"
#include "platform/win_constants.h"
#include "tests/support/scoped_env.h"

namespace {

using namespace platform;
using orvex::test::ScopedEnv;

class MessageBoxTest : public ::testing::Test {
 protected:
  // The hooks capture locals of the test by reference, so one left in place would write to dead
  // objects on the next box.
  void TearDown() override { SetMessageBoxHookForTesting({}); }
};

// Caption and text go in as CP932 bytes and must reach the hook as UTF-8, as do the Japanese
// button labels.
TEST_F(MessageBoxTest, HookSeesOwnerButtonsIconAndTextInUtf8) {
  std::vector<MessageBoxCall> calls;
  SetMessageBoxHookForTesting([&](const MessageBoxCall& call) {
    calls.push_back(call);
    return MessageBoxAnswer::No;
  });
  SetMessageBoxOwner(static_cast<WindowHandle>(42), nullptr);
  EXPECT_EQ(ShowMessageBox("ヴェンダリコスQX 対戦版"_sj, "ヴェンダリコスQX 対戦版 を終了しますか？"_sj,
                           MessageBoxKind::YesNo, MessageBoxIcon::Warning),
            MessageBoxAnswer::No);
  // The hook's answer is passed on unchanged, even No for a box that has only an OK button.
  EXPECT_EQ(ShowMessageBox("c", "t", MessageBoxKind::Ok, MessageBoxIcon::Warning), MessageBoxAnswer::No);
  // TearDown clears only the hook, so the made-up owner 42 has to be taken back here.
  SetMessageBoxOwner(WindowHandle::kNone, nullptr);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].owner, static_cast<WindowHandle>(42));
  EXPECT_EQ(calls[0].caption, Cp932ToUtf8("ヴェンダリコスQX 対戦版"_sj));
  EXPECT_EQ(calls[0].text, Cp932ToUtf8("ヴェンダリコスQX 対戦版 を終了しますか？"_sj));
  EXPECT_EQ(calls[0].icon, MessageBoxIcon::Question) << "Yes/No boxes always ask";
  EXPECT_EQ(calls[0].buttons, (std::vector<std::string>{Cp932ToUtf8("はい"_sj), Cp932ToUtf8("いいえ"_sj)}));
  EXPECT_EQ(calls[1].icon, MessageBoxIcon::Warning);
  EXPECT_EQ(calls[1].buttons, (std::vector<std::string>{"OK"}));
}

TEST_F(MessageBoxTest, TypeFlagsMapToKindIconAndAnswerCodes) {
  MessageBoxCall last{};
  // The hook captures this by reference, so each row sets the answer just before its call.
  MessageBoxAnswer answer = MessageBoxAnswer::Yes;
  SetMessageBoxHookForTesting([&](const MessageBoxCall& call) {
    last = call;
    return answer;
  });
  struct Row {
    uint32_t type;
    MessageBoxKind kind;
    MessageBoxIcon icon;
    MessageBoxAnswer answer;
    // A Yes/No type without icon bits still gets the question icon, while a plain MB_OK keeps
    // none.
    int expected;
  } rows[] = {
      {MB_OK | MB_ICONWARNING | MB_TASKMODAL, MessageBoxKind::Ok, MessageBoxIcon::Warning, MessageBoxAnswer::Ok, IDOK},
      {MB_OK | MB_ICONERROR, MessageBoxKind::Ok, MessageBoxIcon::Error, MessageBoxAnswer::Ok, IDOK},
      {MB_OK, MessageBoxKind::Ok, MessageBoxIcon::None, MessageBoxAnswer::Ok, IDOK},
      {MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL, MessageBoxKind::YesNo, MessageBoxIcon::Question,
       MessageBoxAnswer::Yes, IDYES},
      {MB_YESNO, MessageBoxKind::YesNo, MessageBoxIcon::Question, MessageBoxAnswer::No, IDNO},
  };
  for (const Row& r : rows) {
    answer = r.answer;
    EXPECT_EQ(ShowMessageBoxOfType("c", "t", r.type), r.expected) << std::hex << r.type;
    EXPECT_EQ(last.kind, r.kind) << std::hex << r.type;
    EXPECT_EQ(last.icon, r.icon) << std::hex << r.type;
  }
}

TEST_F(MessageBoxTest, EnvironmentAnswersWithoutAHook) {
  struct Row {
    const char* env;
    MessageBoxKind kind;
    // The answer is fitted to the buttons: "ok" on a Yes/No box counts as Yes, and "no" on a box
    // with only OK gives Ok.
    MessageBoxAnswer expected;
  } rows[] = {
      {"yes", MessageBoxKind::YesNo, MessageBoxAnswer::Yes},
      {"no", MessageBoxKind::YesNo, MessageBoxAnswer::No},
      {"ok", MessageBoxKind::YesNo, MessageBoxAnswer::Yes},
      {"no", MessageBoxKind::Ok, MessageBoxAnswer::Ok},
  };
  for (const Row& r : rows) {
    ScopedEnv answer("ORVEX_MSGBOX_ANSWER", r.env);
    EXPECT_EQ(ShowMessageBox("c", "t", r.kind, MessageBoxIcon::None), r.expected) << r.env;
  }
}

TEST_F(MessageBoxTest, ABoxThatCannotBeShownAnswersNo) {
  // The answer variable has to be out of the way too, or it would decide before a display is
  // needed. An unseen question then counts as No, while a plain notice still answers Ok.
  ScopedEnv no_answer("ORVEX_MSGBOX_ANSWER", nullptr);
  ScopedEnv no_x("DISPLAY", nullptr);
  ScopedEnv no_wayland("WAYLAND_DISPLAY", nullptr);
  EXPECT_EQ(ShowMessageBox("c", "t", MessageBoxKind::YesNo, MessageBoxIcon::Question), MessageBoxAnswer::No);
  EXPECT_EQ(ShowMessageBoxOfType("c", "t", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(ShowMessageBox("c", "t", MessageBoxKind::Ok, MessageBoxIcon::Warning), MessageBoxAnswer::Ok);
}

}  // namespace
