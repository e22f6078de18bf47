/*
 * Checks what ShowErrorBox passes to the message box, using a hook that records each call and
 * answers Ok in place of a real box. The hook captures the fixture, so it is set before a test and
 * cleared after it.
 */
#include "app/error_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/message_box.h"

namespace {

class ErrorBoxTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::SetMessageBoxHookForTesting([this](const platform::MessageBoxCall& call) {
      calls_.push_back(call);
      return platform::MessageBoxAnswer::Ok;
    });
  }
  void TearDown() override { platform::SetMessageBoxHookForTesting(nullptr); }

  std::vector<platform::MessageBoxCall> calls_;
};

TEST_F(ErrorBoxTest, LongTextIsCutTo1023Characters) {
  std::string text(2000, ' ');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('A' + i % 26);
  ShowErrorBox("%s", text.c_str());
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].text, text.substr(0, 1023));
  EXPECT_EQ(calls_[0].caption, reinterpret_cast<const char*>(u8"ヴェンダリコスQX 実行エラー"));
  EXPECT_EQ(calls_[0].icon, platform::MessageBoxIcon::Warning);
  EXPECT_EQ(calls_[0].kind, platform::MessageBoxKind::Ok);
}

TEST_F(ErrorBoxTest, UsesTheCLibraryConventions) {
  ShowErrorBox("depth %d bits, %5.2f%% ready: %s", 16, 3.14159, "no");
  ASSERT_EQ(calls_.size(), 1u);
  // The width of 5 pads 3.14 with one space, which gives two spaces after the comma, and the
  // doubled percent sign prints as one.
  EXPECT_EQ(calls_[0].text, "depth 16 bits,  3.14% ready: no");
}

}  // namespace
