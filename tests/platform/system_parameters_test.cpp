/*
 * Checks registered message numbers and fixed system answers, then the parsing of a short byte
 * request. The request is parsed in two ways that must agree: ParseInstanceRequest on the whole
 * bytes, and an InstanceRequestReader that is fed pieces until Feed returns false and is then
 * asked with Finish. Anything but the exact six bytes is ignored.
 */
#include "platform/system_parameters.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/instance_request.h"

namespace {

using namespace platform;

TEST(SystemParametersTest, RegisteredMessagesAreStablePerNameFrom0xC000) {
  uint32_t roll = RegisterWindowMessage("ORVEX_ROLL_MESSAGE");
  uint32_t support = RegisterWindowMessage("ORVEX_SUPPORT_MESSAGE");
  uint32_t lines = RegisterWindowMessage("ORVEX_LINES_MESSAGE");
  // The set drops duplicates, so a size of 3 proves that the three numbers differ.
  std::set<uint32_t> ids{roll, support, lines};
  EXPECT_EQ(ids.size(), 3u);
  for (uint32_t id : ids) {
    EXPECT_GE(id, 0xC000u);
    EXPECT_LE(id, 0xFFFFu);
  }
  // Names are matched without regard to case, so this finds the first registration again.
  EXPECT_EQ(RegisterWindowMessage("orvex_roll_message"), roll);
  EXPECT_EQ(RegisterWindowMessage(""), 0u);
  EXPECT_EQ(RegisterWindowMessage(nullptr), 0u);
}

TEST(SystemParametersTest, WheelLinesAndVersion) {
  EXPECT_EQ(GetWheelScrollLines(), 3);
  OsVersion v = GetOsVersion();
  EXPECT_EQ(v.major, 10u);
  EXPECT_EQ(v.minor, 0u);
  EXPECT_EQ(v.platform_id, kPlatformNt);
  EXPECT_EQ(v.product_type, kProductWorkstation);
}

TEST(InstanceRequestTest, OnlyExactlyRaiseNewlineRaises) {
  struct Row {
    std::string_view bytes;
    InstanceRequest expected;
  } rows[] = {
      {"raise\n", InstanceRequest::kRaise},
      {"", InstanceRequest::kIgnore},
      {"raise", InstanceRequest::kIgnore},
      {"RAISE\n", InstanceRequest::kIgnore},
      {"raise\r\n", InstanceRequest::kIgnore},
      {"raise\n\n", InstanceRequest::kIgnore},
      {" raise\n", InstanceRequest::kIgnore},
      {std::string_view("raise\n\0", 7), InstanceRequest::kIgnore},
      {"raise\nraise\nraise\n", InstanceRequest::kIgnore},
  };
  // The explicit length of 7 keeps the NUL in its row; a plain literal would end before it and
  // parse as a raise.
  for (const Row& r : rows) {
    EXPECT_EQ(ParseInstanceRequest(r.bytes), r.expected) << r.bytes;
    // Fed one byte at a time, the reader comes to the same answer.
    InstanceRequestReader reader;
    for (char c : r.bytes) {
      if (!reader.Feed(&c, 1)) break;
    }
    EXPECT_EQ(reader.Finish(), r.expected) << r.bytes;
  }
}

TEST(InstanceRequestTest, ReaderKeepsAtMostSixteenBytes) {
  InstanceRequestReader reader;
  EXPECT_TRUE(reader.Feed("raise\n", 6));
  // 6 + 19 bytes exceed 16, so the reader keeps the first ten new bytes and refuses the rest. The
  // complete request it already held no longer counts, because the whole content must match.
  EXPECT_FALSE(reader.Feed("0123456789abcdefXYZ", 19));
  EXPECT_EQ(reader.bytes(), "raise\n0123456789");
  EXPECT_FALSE(reader.Feed("more", 4));
  EXPECT_EQ(reader.bytes().size(), kMaxInstanceRequestBytes);
  EXPECT_EQ(reader.Finish(), InstanceRequest::kIgnore);
}

}  // namespace
