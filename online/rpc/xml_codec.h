// XML-RPC documents of the service's subset (docs/online-protocol.md).
//
// Writing gives the canonical form: an XML declaration, no whitespace
// between elements, <int>, <string>, <base64> without line breaks, <nil/>.
// Texts are CP932 in the value and UTF-8 in the document; control bytes
// other than TAB, LF and CR cannot be written and become '?' (logged).
//
// Reading takes a methodResponse (a result or a fault), accepts <i4> and an
// untyped <value> (a string) and whitespace between elements and inside
// base64, and refuses everything else: DOCTYPE and entity declarations,
// other types, more than kMaxNesting nested values, ints out of the int32
// range, bad base64, and anything that is not well-formed.
#pragma once

#include <string>
#include <string_view>

#include "online/rpc/value.h"

namespace online::rpc {

inline constexpr int kMaxNesting = 32;

std::string WriteMethodCall(std::string_view method_name, const Value& param);
std::string WriteMethodResponse(const Value& result);
std::string WriteFaultResponse(int32_t code, std::string_view cp932_text);

struct Response {
  Value value;  // the result, or the fault's struct
  bool is_result = false;
};

// False for an invalid document; *out is then reset.
bool ReadMethodResponse(std::string_view xml, Response* out);

}  // namespace online::rpc
