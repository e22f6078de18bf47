// Result codes by name: the table behind failure messages and p2p_peer's
// reports.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "net/result.h"
#include "platform/net/socket.h"
#include "tests/net/support/result_names.h"

namespace {

TEST(ResultNames, EveryCodeHasItsOwnName) {
  // codes and expected are matched by position, so a new entry goes into both at the same index.
  const HvolResult codes[] = {hvol::kOk,
                              hvol::kCoreAllocFailed,
                              hvol::kCoreModuleNotFound,
                              hvol::kDeviceNotStarted,
                              hvol::kNetNoSocket,
                              hvol::kNetClosedByPeer,
                              hvol::kNetSocketStartup,
                              hvol::kNetTagFailed,
                              static_cast<HvolResult>(platform::net::kWsaConnectionReset),
                              static_cast<HvolResult>(platform::net::kWsaVersionNotSupported)};
  const std::string expected[] = {"Ok",
                                  "CoreAllocFailed",
                                  "CoreModuleNotFound",
                                  "DeviceNotStarted",
                                  "NetNoSocket",
                                  "NetClosedByPeer",
                                  "NetSocketStartup",
                                  "NetTagFailed",
                                  "WsaConnectionReset",
                                  "WsaVersionNotSupported"};
  std::set<std::string> names;
  for (size_t i = 0; i < std::size(codes); ++i) {
    // Stops the test on a null name, since comparing a null pointer with a std::string below would
    // be undefined.
    ASSERT_NE(HvolResultName(codes[i]), nullptr) << i;
    EXPECT_EQ(HvolResultName(codes[i]), expected[i]);
    // insert reports false for a name already in the set, which catches two codes that share one.
    EXPECT_TRUE(names.insert(HvolResultName(codes[i])).second) << HvolResultName(codes[i]);
  }
  EXPECT_EQ(HvolResultName(0x8028ABCDu), nullptr);
}

TEST(ResultNames, TextCarriesNumberAndDetail) {
  struct Row {
    HvolResult code;
    int32_t detail;
    const char* text;
  };
  // A detail of 0 is left out of the text. A detail with a name shows that name and its decimal
  // number; one without shows a signed decimal and hexadecimal, -2146893792 being 0x80090020 read
  // as a signed 32-bit value. For unnamed codes the upper half decides the wording: 0x8028 gives
  // net, 0x8077 gives unknown module.
  const Row rows[] = {
      {hvol::kNetClosedByPeer, 0, "NetClosedByPeer (0x80281032)"},
      {hvol::kNetSocketCall, platform::net::kWsaConnectionReset,
       "NetSocketCall (0x80282401), detail WsaConnectionReset (10054)"},
      {hvol::kNetEncryptFailed, hvol::kCryptoErrorDetail,
       "NetEncryptFailed (0x80283401), detail -2146893792 (0x80090020)"},
      {0x8028ABCDu, 0, "unnamed net result 0x8028ABCD"},
      {0x8077ABCDu, 0, "unnamed unknown module result 0x8077ABCD"},
  };
  for (const Row& row : rows) {
    char text[160];
    HvolResultText(row.code, row.detail, text, sizeof(text));
    EXPECT_STREQ(text, row.text);
  }
  // Eight bytes hold seven characters and the terminator, so the text has to be cut.
  char small[8];
  HvolResultText(hvol::kNetClosedByPeer, 5, small, sizeof(small));
  EXPECT_STREQ(small, "NetClos");
}

// What a failing EXPECT_EQ(0u, hvolNetOpen(...)) prints is followed by the
// names of the codes it shows, in decimal or in hexadecimal.
TEST(ResultNames, FailureMessagesGetTheirCodesNamed) {
  // 2150105098 is 0x80280000 (2150105088) plus 10. The 0u in the same message gets no line.
  EXPECT_EQ(orvex::test::NameResultsIn("Expected equality of these values:\n  0u\n  hvolNetOpen(...)\n"
                                       "    Which is: 2150105098"),
            "  2150105098 is NetNoSocket (0x8028000A)\n");
  // The repeated code is listed once although its prefix is spelled 0X the second time, and the
  // lines follow the order of first appearance.
  EXPECT_EQ(orvex::test::NameResultsIn("got 0x80281032 then 0X80281032, not 0x80281031"),
            "  0x80281032 is NetClosedByPeer (0x80281032)\n  0x80281031 is NetClosedBeforeOpen (0x80281031)\n");
  // Digits must stand alone to match: a leading x or an extra leading 1 rules the number out.
  EXPECT_EQ(orvex::test::NameResultsIn("seed 3, 2000 messages, x2150105098 and 12150105098"), "");
}

}  // namespace
