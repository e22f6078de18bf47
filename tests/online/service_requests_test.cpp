// The game's requests: what each sender writes, as the exact XML of the
// call, and the blob sizes the senders refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "online/document/app_requests.h"
#include "online/rpc/base64.h"
#include "platform/sj.h"
#include "tests/online/support/capturing_document.h"
#include "tests/online/support/fake_transport.h"

namespace online {
namespace {

using orvex::test::CapturingDocument;
using orvex::test::FakeTransportScope;

// Wraps exactly one parameter and adds no whitespace, because the tests compare the whole string.
std::string Call(const char* method, const std::string& param) {
  return std::string("<?xml version=\"1.0\"?><methodCall><methodName>orvex.") + method +
         "</methodName><params><param>" + param + "</param></params></methodCall>";
}
std::string Struct(const std::string& members) { return "<value><struct>" + members + "</struct></value>"; }
std::string Int(const char* name, int v) {
  return std::string("<member><name>") + name + "</name><value><int>" + std::to_string(v) + "</int></value></member>";
}
// The text goes in unescaped, so expected values must not contain XML special characters such as &
// or <.
std::string Str(const char* name, const std::string& v) {
  return std::string("<member><name>") + name + "</name><value><string>" + v + "</string></value></member>";
}
// The member name is fixed to dt, the one member that carries a blob in these requests.
std::string Bin(const void* data, std::size_t size) {
  return "<member><name>dt</name><value><base64>" + rpc::Base64Encode(data, size) + "</base64></value></member>";
}

// A blob whose bytes are their own index, so that a shifted or cut copy shows.
std::vector<uint8_t> Blob(std::size_t size) {
  std::vector<uint8_t> b(size);
  // Byte i is i * 7 + 1 modulo 256, giving 1, 8, 15 and so on. As 7 and 256 share no factor, the
  // values repeat only after 256 bytes.
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i * 7 + 1);
  return b;
}

// Puts the entry count n at bytes 12 to 15, the end of the 16 bytes that precede the entries. The
// size must be at least 16, or the copy runs past the vector.
std::vector<uint8_t> ComposeBlob(std::size_t size, int32_t n) {
  std::vector<uint8_t> b = Blob(size);
  std::memcpy(b.data() + 12, &n, 4);
  return b;
}

class Requests : public ::testing::Test {
 protected:
  // Declared before doc_, so the fake transport is in place when the document is built and remains
  // until it is destroyed.
  FakeTransportScope scope_;
  CapturingDocument doc_;
};

TEST_F(Requests, EdgeCaseGoldens) {
  const auto deck = Blob(48);
  const auto match = Blob(72);
  // The blob is 64 bytes, but a count of 3 means 16 + 3 * 8 = 40 bytes, and only those are
  // expected in the call.
  const auto compose3 = ComposeBlob(64, 3);
  const auto machine = Blob(272);
  // Each row pairs a send with its exact XML. A nonzero deck flag is written as 1, so 7 gives ev
  // 1, and a history id of 0 leaves out both hh and hl. The login id is cut to 16 bytes without
  // splitting a character: a double-byte character at bytes 15 and 16 is dropped whole, leaving 15
  // letters, while one at 14 and 15 fits and appears as three UTF-8 bytes.
  const struct {
    const char* what;
    std::function<int(CapturingDocument&)> send;
    std::string login_id;
    std::string xml;
  } rows[] = {
      {"edit deck, flag 7", [&](CapturingDocument& d) { return d.SendEditUserDeck(deck.data(), 48, 7); }, "",
       Call("editUserDeck", Struct(Bin(deck.data(), 48) + Int("ev", 1)))},
      {"edit deck, flag 0", [&](CapturingDocument& d) { return d.SendEditUserDeck(deck.data(), 48, 0); }, "",
       Call("editUserDeck", Struct(Bin(deck.data(), 48) + Int("ev", 0)))},
      {"history detail, id 0", [](CapturingDocument& d) { return d.SendGetUserHistoryDetail(0, 0); }, "",
       Call("getUserHistoryDetail", Struct(""))},
      {"history detail, (5, 1)", [](CapturingDocument& d) { return d.SendGetUserHistoryDetail(5, 1); }, "",
       Call("getUserHistoryDetail", Struct(Int("hh", 1) + Int("hl", 5)))},
      {"history detail, high bit of the low half",
       [](CapturingDocument& d) { return d.SendGetUserHistoryDetail(-1, 0); }, "",
       Call("getUserHistoryDetail", Struct(Int("hh", 0) + Int("hl", -1)))},
      {"compose, n = 3", [&](CapturingDocument& d) { return d.SendComposeUserCard(compose3.data(), 64); }, "",
       Call("composeUserCard", Struct(Bin(compose3.data(), 40)))},
      {"create, 20-character id", [&](CapturingDocument& d) { return d.SendCreateUserData(machine.data(), 272); },
       "abcdefghijklmnopqrst",
       Call("createUserData", Struct(Bin(machine.data(), 272) + Str("ci", "abcdefghijklmnop")))},
      {"create, double-byte character at bytes 15-16",
       [&](CapturingDocument& d) { return d.SendCreateUserData(machine.data(), 272); },
       std::string("abcdefghijklmno") + "亜"_sj + "xyz",  // the character takes bytes 15 and 16 (from 0)
       Call("createUserData", Struct(Bin(machine.data(), 272) + Str("ci", "abcdefghijklmno")))},
      {"create, double-byte character at bytes 14-15",
       [&](CapturingDocument& d) { return d.SendCreateUserData(machine.data(), 272); },
       std::string("abcdefghijklmn") + "亜"_sj + "xyz",
       Call("createUserData", Struct(Bin(machine.data(), 272) + Str("ci", "abcdefghijklmn\xE4\xBA\x9C")))},
      {"match confirm with cn", [&](CapturingDocument& d) { return d.SendMakeUserMatchConfirm(match.data(), 72, 4); },
       "", Call("makeUserMatchConfirm", Struct(Bin(match.data(), 72) + Int("cn", 4)))},
      {"parameterless", [](CapturingDocument& d) { return d.SendGetUserDataStatus(); }, "",
       Call("getUserDataStatus", "<value><nil/></value>")},
      {"us", [](CapturingDocument& d) { return d.SendGetUserCard(0); }, "", Call("getUserCard", Struct(Int("us", 0)))},
      {"end cpu match with 0", [](CapturingDocument& d) { return d.SendEndCpuMatch(0); }, "",
       Call("endCpuMatch", Struct(Int("us", 0)))},
      {"pm", [](CapturingDocument& d) { return d.SendGetUserDeckforEdit(2); }, "",
       Call("getUserDeckforEdit", Struct(Int("pm", 2)))},
      {"it", [](CapturingDocument& d) { return d.SendSpendItem(9); }, "", Call("spendItem", Struct(Int("it", 9)))},
  };
  for (const auto& row : rows) {
    // Without this the calls of earlier rows would add up, and the check for exactly one call
    // would fail from the second row on.
    doc_.Clear();
    // Set for every row, even to an empty string, so an id from a create row does not carry over
    // into the next.
    doc_.SetLoginId(row.login_id);
    EXPECT_EQ(row.send(doc_), kCallSent) << row.what;
    ASSERT_EQ(doc_.calls().size(), 1u) << row.what;
    EXPECT_EQ(doc_.calls()[0].xml, row.xml) << row.what;
  }
}

TEST_F(Requests, BuildOrderAndPresence) {
  // Untouched parameters must give an empty struct, so every member is absent until it is set.
  RpcParams p;
  EXPECT_EQ(rpc::WriteMethodCall("m", MakeOrvexDataRequest(p)),
            "<?xml version=\"1.0\"?><methodCall><methodName>m</methodName><params><param><value><struct></struct>"
            "</value></param></params></methodCall>");
  // Every member at once, in the wire order; a zero-length dt is still written.
  const uint8_t none = 0;
  // A valid pointer with length 0, so dt counts as present although it holds no bytes.
  p.dt_data = &none;
  p.dt_length = 0;
  p.us = 3;
  // A value of 0 here marks us as present: the expected names below include it. The same goes for
  // ut_present.
  p.us_present = 0;
  p.pm = 0;
  p.ut = -7;
  p.ut_present = 0;
  // One 64-bit value fills two members: the high half 2 becomes ch and the low half 9 becomes cl.
  p.ch_cl = (int64_t{2} << 32) | 9;
  // All 64 bits are set, so each half must read back as -1. Zero is the value that leaves the pair
  // out.
  p.hh_hl = -1;
  p.it = 1;
  p.cn = 2;
  p.ag = 3;
  p.ev = 4;
  SetRpcParamsCi(&p, "id");
  const rpc::Value v = MakeOrvexDataRequest(p);
  std::string names;
  // Each name is followed by a space, which is why the expected string ends in one.
  for (std::size_t i = 0; i < v.Count(); ++i) names += v.MemberName(i) + " ";
  EXPECT_EQ(names, "dt us pm ut ch cl hh hl it cn ag ev ci ");
  int32_t x = 0;
  v.Member("ut")->AsInt(&x);
  EXPECT_EQ(x, -7);
  v.Member("ch")->AsInt(&x);
  EXPECT_EQ(x, 2);
  v.Member("cl")->AsInt(&x);
  EXPECT_EQ(x, 9);
  v.Member("hh")->AsInt(&x);
  EXPECT_EQ(x, -1);
  v.Member("hl")->AsInt(&x);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(v.Member("dt")->BinarySize(), 0u);
}

TEST_F(Requests, BlobSizesAreChecked) {
  // Larger than the longest length tried, 808 + 1, so the oversized sends stay within the buffer
  // even if a sender were to read it.
  const auto big = Blob(1024);
  // Lists the senders with one fixed size. The composition request varies with its count, so it is
  // checked separately below.
  const struct {
    const char* what;
    int32_t good;
    std::function<int(int32_t)> send;
  } rows[] = {
      {"createUserData", 272, [&](int32_t n) { return doc_.SendCreateUserData(big.data(), n); }},
      {"changeUserCustomize", 8, [&](int32_t n) { return doc_.SendChangeUserCustomize(big.data(), n); }},
      {"removeUserCard", 808, [&](int32_t n) { return doc_.SendRemoveUserCard(big.data(), n); }},
      {"editUserDeck", 48, [&](int32_t n) { return doc_.SendEditUserDeck(big.data(), n, 1); }},
      {"makeUserMatch", 72, [&](int32_t n) { return doc_.SendMakeUserMatch(big.data(), n); }},
      {"makeUserMatchConfirm", 72, [&](int32_t n) { return doc_.SendMakeUserMatchConfirm(big.data(), n, 1); }},
      {"startUserMatch", 8, [&](int32_t n) { return doc_.SendStartUserMatch(big.data(), n); }},
      {"endUserMatch", 296, [&](int32_t n) { return doc_.SendEndUserMatch(big.data(), n); }},
      {"getUserRanking", 152, [&](int32_t n) { return doc_.SendGetUserRanking(big.data(), n); }},
      {"UploadConnectInfo", 384, [&](int32_t n) { return doc_.SendUploadConnectInfo(big.data(), n); }},
      {"ReportDisconnect", 8, [&](int32_t n) { return doc_.SendReportDisconnect(big.data(), n); }},
  };
  for (const auto& row : rows) {
    doc_.Clear();
    // One byte too few and one too many must both be refused, which shows that the size is matched
    // exactly and is not just a minimum.
    EXPECT_EQ(row.send(row.good - 1), kCallBadRequest) << row.what;
    EXPECT_EQ(row.send(row.good + 1), kCallBadRequest) << row.what;
    // A refusal happens before anything is sent, so no call is captured.
    EXPECT_TRUE(doc_.calls().empty()) << row.what;
    EXPECT_EQ(row.send(row.good), kCallSent) << row.what;
    ASSERT_EQ(doc_.calls().size(), 1u) << row.what;
    // The captured call must hold the first good bytes of the blob, unchanged and complete.
    EXPECT_NE(doc_.calls()[0].xml.find(rpc::Base64Encode(big.data(), static_cast<std::size_t>(row.good))),
              std::string::npos)
        << row.what;
  }
  // 808 is the right size for this call, so the null pointer alone causes the refusal.
  EXPECT_EQ(doc_.SendRemoveUserCard(nullptr, 808), kCallBadRequest);
  // One byte short of the 16 that come before the entries, so there is no complete count to read.
  EXPECT_EQ(doc_.SendComposeUserCard(big.data(), 15), kCallBadRequest);
}

// The bytes sent are 16 + 8 * n, with n held between 0 and the number of whole entries that fit,
// (length - 16) / 8. For n = 1000 and length 40, three entries fit, so 40 bytes go out. For n = -1
// the count becomes 0 and 16 go out. INT32_MAX with length 64 is held to 6, giving 64; multiplying
// it by 8 before clamping would overflow 32 bits.
TEST_F(Requests, CompositionCountIsClampedToTheBlob) {
  const struct {
    int32_t n;
    int32_t length;
    std::size_t sent;
  } rows[] = {
      {0, 16, 16},    {3, 40, 40},  {3, 1000, 40},       {4, 40, 40},
      {1000, 40, 40}, {-1, 40, 16}, {INT32_MIN, 64, 16}, {INT32_MAX, 64, 64},
  };
  for (const auto& row : rows) {
    // The blob is exactly as long as the length passed, so the expected bytes must all come from
    // within it.
    const auto blob = ComposeBlob(static_cast<std::size_t>(row.length), row.n);
    doc_.Clear();
    EXPECT_EQ(doc_.SendComposeUserCard(blob.data(), row.length), kCallSent) << row.n;
    ASSERT_EQ(doc_.calls().size(), 1u);
    EXPECT_EQ(doc_.calls()[0].xml, Call("composeUserCard", Struct(Bin(blob.data(), row.sent)))) << row.n;
  }
}

}  // namespace
}  // namespace online
