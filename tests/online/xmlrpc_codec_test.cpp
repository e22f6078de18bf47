// The value model, the canonical writer, the reader and base64.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/err_log.h"
#include "online/rpc/base64.h"
#include "online/rpc/value.h"
#include "online/rpc/xml_codec.h"
#include "platform/sj.h"

namespace online::rpc {
namespace {

// Checks the XML-RPC codec from both ends. Writer output is compared byte for byte with literal
// documents, the reader gets a reply in Python's format and small handwritten ones, and finally
// the writer's output goes back through the reader. Reply supplies the envelope and Nested the
// depth, so most rows differ only in the part under test. The base64 coder is tested alone as
// well, because the reader depends on its strictness.
constexpr char kCall[] = "<?xml version=\"1.0\"?><methodCall><methodName>m</methodName><params><param>";
// Closes the three elements that the opening text leaves open, so a row needs to state only its
// value element.
constexpr char kEnd[] = "</param></params></methodCall>";

TEST(XmlRpcWriter, CanonicalFormOfEveryKind) {
  Value nested = Value::Struct();
  nested.AddInt("a", -5);
  // Refers to the array inside nested, so the appends below build the tree in place. It is filled
  // before nested is copied into the table.
  Value& list = nested.AddArray("l");
  list.AppendInt(1);
  list.AppendStruct().AddString("s", "x");
  // The first three bytes give AAEC; the single 0xFF left over gives /w and two padding signs.
  const uint8_t bytes[] = {0, 1, 2, 0xFF};
  struct Row {
    const char* what;
    Value value;
    // Only &, < and > are escaped. Tab, line feed and carriage return pass unchanged, as XML 1.0
    // permits them, while the byte 0x01 becomes a question mark. CP932 text leaves as UTF-8. An
    // empty value still gets its element, down to the data element of an array.
    std::string body;
  } rows[] = {
      {"empty", Value(), "<value><nil/></value>"},
      {"int min", Value::Int(INT32_MIN), "<value><int>-2147483648</int></value>"},
      {"string escaped", Value::String("a&b<c>d\t\n\r"), "<value><string>a&amp;b&lt;c&gt;d\t\n\r</string></value>"},
      {"control byte",
       Value::String(std::string("a\x01"
                                 "b",
                                 3)),
       "<value><string>a?b</string></value>"},
      {"cp932 text", Value::String("武力"_sj), "<value><string>\xE6\xAD\xA6\xE5\x8A\x9B</string></value>"},
      {"base64", Value::Base64(bytes, sizeof bytes), "<value><base64>AAEC/w==</base64></value>"},
      {"empty base64", Value::Base64(nullptr, 0), "<value><base64></base64></value>"},
      {"empty struct", Value::Struct(), "<value><struct></struct></value>"},
      {"empty array", Value::Array(), "<value><array><data></data></array></value>"},
      {"nesting", nested,
       "<value><struct><member><name>a</name><value><int>-5</int></value></member><member><name>l</name><value>"
       "<array><data><value><int>1</int></value><value><struct><member><name>s</name><value><string>x</string>"
       "</value></member></struct></value></data></array></value></member></struct></value>"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(WriteMethodCall("m", row.value), std::string(kCall) + row.body + kEnd) << row.what;
  }
}

TEST(XmlRpcWriter, ControlByteIsLogged) {
  std::vector<std::string> lines;
  SetErrLogTapForTesting([&](const char* text) { lines.emplace_back(text); });
  WriteMethodCall("m", Value::String("\x1b"));
  // The tap holds a reference to the local vector, so it is removed before the checks, one of
  // which can leave the test early.
  SetErrLogTapForTesting(nullptr);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("control byte"), std::string::npos);
}

TEST(XmlRpcWriter, StructLookupTakesTheFirstMatch) {
  Value v = Value::Struct();
  v.AddInt("k", 1);
  // A second member of the same name is kept and counted, but lookup by name does not reach it.
  v.AddInt("k", 2);
  int32_t got = 0;
  ASSERT_NE(v.Member("k"), nullptr);
  EXPECT_TRUE(v.Member("k")->AsInt(&got));
  EXPECT_EQ(got, 1);
  EXPECT_EQ(v.Count(), 2u);
  EXPECT_EQ(v.Member("missing"), nullptr);
  // Asking a struct for what another kind holds is no error: it yields null, false or an empty
  // text.
  EXPECT_EQ(v.Element(0), nullptr);
  EXPECT_FALSE(v.AsInt(&got));
  EXPECT_EQ(v.AsText(), "");
}

// What Python's xmlrpc.client.dumps(methodresponse=True, allow_none=True)
// writes for {'ok': 1, 'mg': 'a\n^p\nb', 'dt': bytes(60), 'pd': []}.
const char kPythonReply[] =
    "<?xml version='1.0'?>\n<methodResponse>\n<params>\n<param>\n<value><struct>\n<member>\n<name>ok</name>\n"
    "<value><int>1</int></value>\n</member>\n<member>\n<name>mg</name>\n<value><string>a\n^p\nb</string></value>\n"
    "</member>\n<member>\n<name>dt</name>\n<value><base64>\n"
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\nAAAA\n"
    "</base64></value>\n</member>\n<member>\n<name>pd</name>\n<value><array><data>\n</data></array></value>\n"
    "</member>\n</struct></value>\n</param>\n</params>\n</methodResponse>\n";

TEST(XmlRpcReader, ReadsWhatPythonWrites) {
  Response r;
  // Python puts line feeds between the elements. The reader has to ignore those, yet keep the ones
  // inside the string of mg.
  ASSERT_TRUE(ReadMethodResponse(kPythonReply, &r));
  EXPECT_TRUE(r.is_result);
  int32_t ok = 0;
  ASSERT_NE(r.value.Member("ok"), nullptr);
  EXPECT_TRUE(r.value.Member("ok")->AsInt(&ok));
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(r.value.Member("mg")->AsText(), "a\n^p\nb");
  // 60 bytes are 80 base64 characters, which Python breaks after 76, so the decoder has to skip a
  // line feed in the middle of the data.
  EXPECT_EQ(r.value.Member("dt")->BinarySize(), 60u);
  EXPECT_EQ(r.value.Member("pd")->kind(), Kind::kArray);
  EXPECT_EQ(r.value.Member("pd")->Count(), 0u);
}

// The XML declaration is 21 characters long. The doctype row cuts off exactly that much to put its
// own beginning in front.
std::string Reply(const std::string& value) {
  return "<?xml version='1.0'?><methodResponse><params><param>" + value + "</param></params></methodResponse>";
}

// Depth counts value elements: the int is one and each array around it adds one, so Nested(32) is
// 31 arrays with an int inside.
std::string Nested(int depth) {
  std::string s;
  for (int i = 0; i < depth - 1; ++i) s += "<value><array><data>";
  s += "<value><int>1</int></value>";
  for (int i = 0; i < depth - 1; ++i) s += "</data></array></value>";
  return s;
}

TEST(XmlRpcReader, AcceptsAndRefuses) {
  struct Row {
    const char* what;
    std::string xml;
    // Well-formed XML is not enough. The reader refuses double and boolean, attributes, document
    // type declarations, text next to a typed element and a second type in one value. Numbers past
    // 32 bits are refused, not clipped, and nesting ends at 32. The truncated row stops inside the
    // params tag.
    bool valid;
  } rows[] = {
      {"i4", Reply("<value><i4>-7</i4></value>"), true},
      {"untyped value is a string", Reply("<value>plain &amp; text</value>"), true},
      {"nil", Reply("<value><nil/></value>"), true},
      {"utf-8 string", Reply("<value><string>\xE6\xAD\xA6</string></value>"), true},
      {"int max", Reply("<value><int>2147483647</int></value>"), true},
      {"int overflow", Reply("<value><int>2147483648</int></value>"), false},
      {"int underflow", Reply("<value><int>-2147483649</int></value>"), false},
      {"int garbage", Reply("<value><int>12a</int></value>"), false},
      {"double", Reply("<value><double>1.5</double></value>"), false},
      {"boolean", Reply("<value><boolean>1</boolean></value>"), false},
      {"doctype", "<?xml version='1.0'?><!DOCTYPE methodResponse []>" + Reply("<value><int>1</int></value>").substr(21),
       false},
      {"entity",
       "<!DOCTYPE r [<!ENTITY e \"x\">]><methodResponse><params><param><value>&e;</value></param></params>"
       "</methodResponse>",
       false},
      {"depth 32", Reply(Nested(32)), true},
      {"depth 33", Reply(Nested(33)), false},
      {"bad base64", Reply("<value><base64>AB=C</base64></value>"), false},
      {"two params",
       "<methodResponse><params><param><value>a</value></param><param><value>b</value></param>"
       "</params></methodResponse>",
       false},
      {"no params", "<methodResponse></methodResponse>", false},
      {"member without name", Reply("<value><struct><member><value>1</value></member></struct></value>"), false},
      {"two types in a value", Reply("<value><int>1</int><int>2</int></value>"), false},
      {"text beside a type", Reply("<value>x<int>1</int></value>"), false},
      {"attribute", Reply("<value><int a=\"1\">1</int></value>"), false},
      {"truncated", Reply("<value><int>1</int></value>").substr(0, 40), false},
      {"methodCall", "<methodCall><methodName>x</methodName><params/></methodCall>", false},
      {"empty", "", false},
  };
  for (const auto& row : rows) {
    Response r;
    EXPECT_EQ(ReadMethodResponse(row.xml, &r), row.valid) << row.what;
    if (!row.valid) {
      // Several rows fail only after a value has been read, such as the one with two ints. Nothing
      // of it may remain in the response.
      EXPECT_TRUE(r.value.IsEmpty()) << row.what;
    }
  }
}

TEST(XmlRpcReader, Faults) {
  Response r;
  ASSERT_TRUE(ReadMethodResponse(WriteFaultResponse(-1002, "wrong"), &r));
  // Reading succeeds for a fault too. Callers have to look at is_result to tell it from a normal
  // reply.
  EXPECT_FALSE(r.is_result);
  int32_t code = 0;
  EXPECT_TRUE(r.value.Member("faultCode")->AsInt(&code));
  EXPECT_EQ(code, -1002);
  EXPECT_EQ(r.value.Member("faultString")->AsText(), "wrong");
  // A fault without its string is still a fault document.
  ASSERT_TRUE(ReadMethodResponse(
      "<methodResponse><fault><value><struct><member><name>faultCode</name><value><int>4</int></value></member>"
      "</struct></value></fault></methodResponse>",
      &r));
  EXPECT_FALSE(r.is_result);
  EXPECT_EQ(r.value.Member("faultString"), nullptr);
}

TEST(XmlRpcReader, RoundTripsTheWriter) {
  Value v = Value::Struct();
  v.AddString("t", "a<&>\"'"_sj);
  v.AddString("jp", "武力"_sj);
  v.AddInt("i", 123456);
  std::vector<uint8_t> blob(1000);
  // 7 shares no factor with 256, so the sequence runs through every byte value before it repeats,
  // several times in 1000 bytes.
  for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<uint8_t>(i * 7);
  v.AddBase64("b", blob.data(), blob.size());
  v.AddArray("a").AppendInt(-1);
  v.AddMember("n", Value());
  Response r;
  ASSERT_TRUE(ReadMethodResponse(WriteMethodResponse(v), &r));
  // The writer has one fixed form for a value, so equal documents mean that kinds, order and
  // contents survived. That also covers the nil member and the quotes in t.
  EXPECT_EQ(WriteMethodResponse(r.value), WriteMethodResponse(v));
  EXPECT_EQ(r.value.Member("jp")->AsText(), "武力"_sj);
  ASSERT_EQ(r.value.Member("b")->BinarySize(), blob.size());
  EXPECT_EQ(0, memcmp(r.value.Member("b")->BinaryData(), blob.data(), blob.size()));
}

TEST(Base64, Rfc4648Vectors) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, coded] : vectors) {
    EXPECT_EQ(Base64Encode(plain.data(), plain.size()), coded);
    std::vector<uint8_t> out;
    // The decoder must succeed before its output is compared; the pairs cover each padding length
    // from none to two.
    ASSERT_TRUE(Base64Decode(coded, &out)) << coded;
    EXPECT_EQ(std::string(out.begin(), out.end()), plain);
  }
}

TEST(Base64, WhitespaceIsSkippedAndBadInputRefused) {
  std::vector<uint8_t> out;
  ASSERT_TRUE(Base64Decode(" Zm9v\nYmFy\r\n\t", &out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "foobar");
  // Besides wrong lengths and misplaced padding, the list has codes with leftover bits: Zh== and
  // Zg== would decode to the same byte, but h sets a bit that no byte uses. Zm9= fails likewise.
  // The last two use the URL alphabet, which is not accepted.
  const char* bad[] = {
      "Zm9", "Zm9vY", "Zg=", "Z===", "=Zg=", "Zg==Zg==", "Zm9v!", "Zh==", "Zm9=", "Zg=a", "Zm-v", "Zm_v"};
  for (const char* text : bad) {
    // Known contents beforehand reveal a decoder that clears or partly fills the output before it
    // finds the bad character.
    out.assign({1, 2});
    EXPECT_FALSE(Base64Decode(text, &out)) << text;
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2})) << text;  // left as it was
  }
}

}  // namespace
}  // namespace online::rpc
