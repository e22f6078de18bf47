/*
 * Reads a methodResponse with expat and builds its value bottom-up on a stack of frames. Start
 * checks that an element may stand where it does and pushes a frame, Chars collects or decodes its
 * text, and End pops the frame and hands the finished value to the parent. The value of the param
 * or fault goes to the caller's Response. The first violation sets failed_ and stops the parser;
 * success also needs done_, and ReadMethodResponse clears the output on failure.
 */
#include <expat.h>

#include <cstring>
#include <optional>
#include <vector>

#include "online/rpc/base64.h"
#include "online/rpc/xml_codec.h"
#include "platform/cp932.h"

namespace online::rpc {
namespace {

// kRoot is no real element: its frame lies under the document, so Start and End find a parent even
// for the outermost element.
enum class El : uint8_t {
  kRoot,
  kMethodResponse,
  kParams,
  kParam,
  kFault,
  kValue,
  kInt,
  kString,
  kBase64,
  kNil,
  kStruct,
  kMember,
  kName,
  kArray,
  kData
};

struct ElName {
  const char* text;
  El el;
};
// Names are matched exactly and case-sensitively; both "int" and "i4" lead to kInt.
constexpr ElName kNames[] = {
    {"methodResponse", El::kMethodResponse},
    {"params", El::kParams},
    {"param", El::kParam},
    {"fault", El::kFault},
    {"value", El::kValue},
    {"int", El::kInt},
    {"i4", El::kInt},
    {"string", El::kString},
    {"base64", El::kBase64},
    {"nil", El::kNil},
    {"struct", El::kStruct},
    {"member", El::kMember},
    {"name", El::kName},
    {"array", El::kArray},
    {"data", El::kData},
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool AllSpace(const std::string& s) {
  for (const char c : s) {
    if (!IsSpace(c)) return false;
  }
  return true;
}

// Accepts surrounding whitespace and one sign directly before the digits: " +7 " gives 7, while
// "+" and "- 5" are refused. *out is written only on success.
bool ParseInt32(std::string_view s, int32_t* out) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  int64_t v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    // Lets 2147483648 through, because with a minus sign it is INT32_MIN; without one the range
    // check below refuses it. Stopping here also keeps a long digit run from overflowing the
    // int64.
    if (v > int64_t{INT32_MAX} + 1) return false;
  }
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// One open element. For a member, name and value are gathered here until its end tag.
struct Frame {
  El el;
  Value value;       // value, struct, array: what was built
  std::string text;  // character data of a leaf
  std::string name;  // member: its name
  int children = 0;  // child elements seen
  bool has_name = false;
  bool has_value = false;
  // base64: the bytes, decoded as the text arrives.
  std::string bytes;
  std::optional<Base64Decoder<std::string>> decoder;
};

// Good for one document, as the flags, depth and stack are not reset between runs.
class Reader {
 public:
  explicit Reader(Response* out) : out_(out) {}

  bool Run(std::string_view xml) {
    XML_Parser p = XML_ParserCreate(nullptr);
    if (p == nullptr) return false;
    parser_ = p;
    XML_SetUserData(p, this);
    XML_SetElementHandler(p, &Reader::Start, &Reader::End);
    XML_SetCharacterDataHandler(p, &Reader::Chars);
    XML_SetStartDoctypeDeclHandler(p, &Reader::Doctype);
    XML_SetEntityDeclHandler(p, &Reader::EntityDecl);
    // Frames never move while they are on the stack (a base64 frame's
    // decoder points at its bytes): room for the deepest document allowed.
    stack_.reserve(4 * kMaxNesting + 8);
    stack_.push_back(Frame{El::kRoot, {}, {}, {}, 0, false, false, {}, std::nullopt});
    // The whole document goes in as one final piece, so a truncated one is an error. The cast to
    // int relies on the size check in ReadMethodResponse.
    const XML_Status status = XML_Parse(p, xml.data(), static_cast<int>(xml.size()), XML_TRUE);
    XML_ParserFree(p);
    return status == XML_STATUS_OK && !failed_ && done_;
  }

 private:
  void Fail() {
    if (!failed_) {
      failed_ = true;
      // Not resumable, so XML_Parse reports an error. expat may still deliver a callback after
      // this, which is why Start, Chars and End first test failed_.
      XML_StopParser(parser_, XML_FALSE);
    }
  }

  // The grammar as a parent-child table. It is asked before the child is counted, so children == 0
  // means that this would be the first one.
  static bool Allowed(El parent, El child, const Frame& pf) {
    switch (parent) {
      case El::kRoot:
        return child == El::kMethodResponse && pf.children == 0;
      case El::kMethodResponse:
        return (child == El::kParams || child == El::kFault) && pf.children == 0;
      case El::kParams:
        return child == El::kParam && pf.children == 0;
      case El::kParam:
      case El::kFault:
        return child == El::kValue && pf.children == 0;
      case El::kValue:
        // A value holds at most one typed child: int, string, base64, nil, struct or array.
        return pf.children == 0 && child != El::kValue && child != El::kMethodResponse && child != El::kParams &&
               child != El::kParam && child != El::kFault && child != El::kMember && child != El::kName &&
               child != El::kData;
      case El::kStruct:
        return child == El::kMember;
      case El::kMember:
        // The name must come before the value, and each may occur once.
        return (child == El::kName && !pf.has_name && !pf.has_value) ||
               (child == El::kValue && pf.has_name && !pf.has_value);
      case El::kArray:
        return child == El::kData && pf.children == 0;
      case El::kData:
        return child == El::kValue;
      default:
        return false;  // leaves have no children
    }
  }

  static void XMLCALL Start(void* user, const XML_Char* name, const XML_Char** attrs) {
    auto* r = static_cast<Reader*>(user);
    if (r->failed_) return;
    // No element may have attributes, and an xmlns declaration counts as one.
    if (attrs != nullptr && attrs[0] != nullptr) return r->Fail();
    El el = El::kRoot;
    bool known = false;
    for (const auto& n : kNames) {
      if (std::strcmp(n.text, name) == 0) {
        el = n.el;
        known = true;
        break;
      }
    }
    Frame& parent = r->stack_.back();
    if (!known || !Allowed(parent.el, el, parent)) return r->Fail();
    // Text beside child elements may only be whitespace.
    if (!AllSpace(parent.text)) return r->Fail();
    // Forgets the whitespace already checked, so the next check sees only what follows this child.
    parent.text.clear();
    ++parent.children;
    // The 32nd nested value passes and the 33rd is refused. End lowers the depth again, so
    // siblings do not add up.
    if (el == El::kValue && ++r->depth_ > kMaxNesting) return r->Fail();
    // Refuses instead of letting the vector grow and move its frames. Four outer frames and at
    // most three per nested value make 4 + 3 * 32 = 100, below the 136 reserved, so the depth
    // limit acts first.
    if (r->stack_.size() == r->stack_.capacity()) return r->Fail();
    r->stack_.push_back(Frame{el, {}, {}, {}, 0, false, false, {}, std::nullopt});
    Frame& f = r->stack_.back();
    // The kind is set at the start so that a struct without members, or a data element without
    // values, still yields a struct or an array and not an empty value.
    if (el == El::kStruct) f.value = Value::Struct();
    if (el == El::kArray || el == El::kData) f.value = Value::Array();
    if (el == El::kBase64) f.decoder.emplace(&f.bytes);
  }

  // expat may split one run of text over several calls, so pieces are appended or fed on, never
  // treated as the whole text. The text is not zero-terminated.
  static void XMLCALL Chars(void* user, const XML_Char* s, int len) {
    auto* r = static_cast<Reader*>(user);
    if (r->failed_) return;
    Frame& f = r->stack_.back();
    // Only leaves and untyped values keep their text; elsewhere it must be
    // whitespace, checked when the next element starts or this one ends.
    if (f.el == El::kValue && f.children > 0) {
      for (int i = 0; i < len; ++i) {
        if (!IsSpace(s[i])) return r->Fail();
      }
      return;
    }
    if (f.decoder) {
      // Decoding piece by piece reports a bad character at once and avoids keeping the encoded
      // text as well.
      if (!f.decoder->Feed(std::string_view(s, static_cast<std::size_t>(len)))) r->Fail();
      return;
    }
    f.text.append(s, static_cast<std::size_t>(len));
  }

  // The value a finished element gives its parent <value>.
  bool Leaf(Frame& f, Value* out) {
    switch (f.el) {
      case El::kInt: {
        int32_t v = 0;
        if (!ParseInt32(f.text, &v)) return false;
        *out = Value::Int(v);
        return true;
      }
      case El::kString:
        *out = Value::String(platform::Utf8ToCp932(f.text));
        return true;
      case El::kBase64:
        if (!f.decoder || !f.decoder->Finish()) return false;
        *out = Value::Base64(std::move(f.bytes));
        return true;
      // Gives the empty value. The enclosing value has counted a child, so End does not take it
      // for an untyped string.
      case El::kNil:
        if (!AllSpace(f.text)) return false;
        *out = Value();
        return true;
      default:
        return false;
    }
  }

  // The frame is popped first, so the top of the stack is then the parent. The name is not needed,
  // because expat has already matched the end tag to its start tag.
  static void XMLCALL End(void* user, const XML_Char* /*name*/) {
    auto* r = static_cast<Reader*>(user);
    if (r->failed_) return;
    Frame f = std::move(r->stack_.back());
    r->stack_.pop_back();
    Frame& parent = r->stack_.back();
    switch (f.el) {
      case El::kInt:
      case El::kString:
      case El::kBase64:
      case El::kNil:
        // Allowed lets these leaves stand only inside a value, so the parent is a value frame.
        if (!r->Leaf(f, &parent.value)) return r->Fail();
        return;
      case El::kStruct:
      case El::kArray:
        if (!AllSpace(f.text)) return r->Fail();
        parent.value = std::move(f.value);
        return;
      case El::kData:
        if (!AllSpace(f.text)) return r->Fail();
        // The parent is the array frame, which passes the list on to its own value when it ends.
        parent.value = std::move(f.value);
        return;
      case El::kName:
        parent.name = platform::Utf8ToCp932(f.text);
        parent.has_name = true;
        return;
      case El::kMember:
        // Allowed takes a value only after the name, so has_value implies that there is a name
        // too.
        if (!f.has_value || !AllSpace(f.text)) return r->Fail();
        parent.value.AddMember(f.name, std::move(f.value));
        return;
      case El::kValue: {
        --r->depth_;
        // No child element means an untyped string: "<value>abc</value>" gives the string "abc"
        // and "<value></value>" an empty one. Its whitespace is kept.
        Value v = f.children == 0 ? Value::String(platform::Utf8ToCp932(f.text)) : std::move(f.value);
        if (parent.el == El::kMember) {
          parent.value = std::move(v);
          parent.has_value = true;
        } else if (parent.el == El::kData) {
          // The data frame was made an array in Start, so the values are appended in document
          // order.
          parent.value.Append(std::move(v));
        } else {
          parent.value = std::move(v);
        }
        return;
      }
      case El::kParam:
      case El::kFault:
        if (f.children != 1 || !AllSpace(f.text)) return r->Fail();
        r->out_->value = std::move(f.value);
        r->out_->is_result = f.el == El::kParam;
        // A fault sits directly under methodResponse and completes the answer here; a param does
        // so when its params element ends.
        if (f.el == El::kFault) r->done_ = true;
        return;
      case El::kParams:
        if (f.children != 1 || !AllSpace(f.text)) return r->Fail();
        r->done_ = true;
        return;
      case El::kMethodResponse:
        if (f.children != 1 || !AllSpace(f.text)) return r->Fail();
        return;
      // Only kRoot is left, and its frame has no end tag.
      default:
        return r->Fail();
    }
  }

  // Stops at the DOCTYPE itself, before declarations inside it could define entities to be
  // expanded.
  static void XMLCALL Doctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<Reader*>(user)->Fail();
  }
  static void XMLCALL EntityDecl(void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                 const XML_Char*, const XML_Char*, const XML_Char*) {
    static_cast<Reader*>(user)->Fail();
  }

  Response* out_;
  XML_Parser parser_ = nullptr;
  std::vector<Frame> stack_;
  int depth_ = 0;
  bool failed_ = false;
  bool done_ = false;
};

}  // namespace

// The output is filled while parsing, so an error after the param's end, such as a missing end
// tag, would leave a value behind; hence the second reset.
bool ReadMethodResponse(std::string_view xml, Response* out) {
  *out = Response{};
  if (xml.size() > static_cast<std::size_t>(INT32_MAX)) return false;
  Reader reader(out);
  if (!reader.Run(xml)) {
    *out = Response{};
    return false;
  }
  return true;
}

}  // namespace online::rpc
