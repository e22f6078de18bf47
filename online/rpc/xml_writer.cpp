/*
 * Serialises a Value tree as XML-RPC text. The three public writers each start from the XML
 * declaration and open their own envelope, then hand the value to one recursive writer that
 * appends to the same string. Text values, member names and the method name all go through one
 * escaper, which also converts them from code page 932 to UTF-8.
 */
#include <cstdio>

#include "foundation/err_log.h"
#include "online/rpc/base64.h"
#include "online/rpc/xml_codec.h"
#include "platform/cp932.h"

namespace online::rpc {
namespace {

// Conversion comes first, so the loop sees UTF-8, where the bytes of a multi-byte character are
// all 0x80 or above and cannot match the ASCII tests. "a<b" becomes "a&lt;b".
void AppendEscaped(std::string* out, std::string_view cp932) {
  const std::string utf8 = platform::Cp932ToUtf8(cp932);
  bool replaced = false;
  for (const char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    switch (c) {
      case '&':
        out->append("&amp;");
        break;
      case '<':
        out->append("&lt;");
        break;
      case '>':
        out->append("&gt;");
        break;
      default:
        // XML 1.0 allows only tab, line feed and carriage return below 0x20. The test uses the
        // unsigned b because a plain char may be signed, which would make bytes from 0x80 up count
        // as below 0x20.
        if ((b < 0x20 && c != '\t' && c != '\n' && c != '\r') || b == 0x7F) {
          out->push_back('?');
          replaced = true;
        } else {
          out->push_back(c);
        }
    }
  }
  // Logged once per call, however many bytes were replaced.
  if (replaced) g_err_log.Write("xmlrpc: a control byte was written as '?'\n");
}

// Calls itself for struct members and array elements, so the XML nests as the value does.
void AppendValue(std::string* out, const Value& v) {
  out->append("<value>");
  switch (v.kind()) {
    case Kind::kEmpty:
      out->append("<nil/>");
      break;
    case Kind::kInt: {
      int32_t i = 0;
      v.AsInt(&i);
      out->append("<int>").append(std::to_string(i)).append("</int>");
      break;
    }
    case Kind::kString:
      out->append("<string>");
      AppendEscaped(out, v.AsText());
      out->append("</string>");
      break;
    case Kind::kBase64:
      out->append("<base64>").append(Base64Encode(v.BinaryData(), v.BinarySize())).append("</base64>");
      break;
    case Kind::kStruct:
      out->append("<struct>");
      for (std::size_t i = 0; i < v.Count(); ++i) {
        out->append("<member><name>");
        AppendEscaped(out, v.MemberName(i));
        out->append("</name>");
        AppendValue(out, *v.MemberAt(i));
        out->append("</member>");
      }
      out->append("</struct>");
      break;
    case Kind::kArray:
      out->append("<array><data>");
      for (std::size_t i = 0; i < v.Count(); ++i) AppendValue(out, *v.Element(i));
      out->append("</data></array>");
      break;
  }
  out->append("</value>");
}

constexpr char kDeclaration[] = "<?xml version=\"1.0\"?>";

}  // namespace

std::string WriteMethodCall(std::string_view method_name, const Value& param) {
  std::string out = kDeclaration;
  out.append("<methodCall><methodName>");
  AppendEscaped(&out, method_name);
  out.append("</methodName><params><param>");
  AppendValue(&out, param);
  out.append("</param></params></methodCall>");
  return out;
}

std::string WriteMethodResponse(const Value& result) {
  std::string out = kDeclaration;
  out.append("<methodResponse><params><param>");
  AppendValue(&out, result);
  out.append("</param></params></methodResponse>");
  return out;
}

// XML-RPC carries a fault as a struct with these two member names, placed directly in <fault>
// without <params>.
std::string WriteFaultResponse(int32_t code, std::string_view cp932_text) {
  Value fault = Value::Struct();
  fault.AddInt("faultCode", code);
  fault.AddMember("faultString", Value::String(cp932_text));
  std::string out = kDeclaration;
  out.append("<methodResponse><fault>");
  AppendValue(&out, fault);
  out.append("</fault></methodResponse>");
  return out;
}

}  // namespace online::rpc
