/*
 * Builds and reads the tagged values that XML-RPC calls and answers are made of. The kind selects
 * which storage counts: the int, the text shared by strings and base64 bytes, the members or the
 * elements. Builders turn an empty value into a struct or an array on first use, and readers check
 * the kind before touching the storage. Nested values are owned by their parent, so pointers and
 * references handed out last only while the parent is neither changed nor destroyed.
 */
#include "online/rpc/value.h"

#include <cstring>
#include <utility>

namespace online::rpc {
namespace {
// Gives the readers that return a reference something lasting to refer to when there is no text.
const std::string kNoText;
}

Value Value::Int(int32_t v) {
  Value out;
  out.kind_ = Kind::kInt;
  out.int_ = v;
  return out;
}

Value Value::String(std::string_view cp932) {
  Value out;
  out.kind_ = Kind::kString;
  out.text_.assign(cp932);
  return out;
}

Value Value::Base64(const void* data, std::size_t size) {
  Value out;
  out.kind_ = Kind::kBase64;
  // With size 0 the pointer is not used, so it may be null.
  if (size > 0) out.text_.assign(static_cast<const char*>(data), size);
  return out;
}

Value Value::Base64(std::string bytes) {
  Value out;
  out.kind_ = Kind::kBase64;
  out.text_ = std::move(bytes);
  return out;
}

Value Value::Struct() {
  Value out;
  out.kind_ = Kind::kStruct;
  return out;
}

Value Value::Array() {
  Value out;
  out.kind_ = Kind::kArray;
  return out;
}

// Converts an empty value only; another kind keeps its kind and content.
void Value::MakeStruct() {
  if (kind_ == Kind::kEmpty) kind_ = Kind::kStruct;
}

void Value::MakeArray() {
  if (kind_ == Kind::kEmpty) kind_ = Kind::kArray;
}

// On a value that is neither empty nor a struct the member is dropped silently. Duplicate names
// are kept: Count includes both, while Member finds the first.
void Value::AddMember(std::string_view name, Value v) {
  MakeStruct();
  if (kind_ != Kind::kStruct) return;
  members_.push_back(MemberEntry{std::string(name), std::move(v)});
}

void Value::AddInt(std::string_view name, int32_t v) { AddMember(name, Int(v)); }

void Value::AddString(std::string_view name, const char* text, std::size_t length) {
  AddMember(name, String(std::string_view(text, length)));
}

void Value::AddString(std::string_view name, const char* zero_terminated) {
  // A null pointer becomes an empty string member, since a string_view cannot be built from a null
  // C string.
  AddMember(name, String(zero_terminated == nullptr ? std::string_view() : std::string_view(zero_terminated)));
}

void Value::AddBase64(std::string_view name, const void* data, std::size_t size) {
  AddMember(name, Base64(data, size));
}

// Fill the returned array before adding another member: growth of the vector may move it and leave
// the reference dangling.
Value& Value::AddArray(std::string_view name) {
  MakeStruct();
  members_.push_back(MemberEntry{std::string(name), Array()});
  return members_.back().value;
}

// Dropped silently when the value already has a kind other than array.
void Value::Append(Value v) {
  MakeArray();
  if (kind_ != Kind::kArray) return;
  elements_.push_back(std::move(v));
}

void Value::AppendInt(int32_t v) { Append(Int(v)); }

// The reference holds until the next append, which may move the elements.
Value& Value::AppendStruct() {
  MakeArray();
  elements_.push_back(Struct());
  return elements_.back();
}

// A linear search in insertion order, by exact bytes.
const Value* Value::Member(std::string_view name) const {
  if (kind_ != Kind::kStruct) return nullptr;
  for (const auto& m : members_) {
    if (m.name == name) return &m.value;
  }
  return nullptr;
}

std::size_t Value::Count() const {
  if (kind_ == Kind::kStruct) return members_.size();
  if (kind_ == Kind::kArray) return elements_.size();
  return 0;
}

const Value* Value::Element(std::size_t index) const {
  if (kind_ != Kind::kArray || index >= elements_.size()) return nullptr;
  return &elements_[index];
}

const std::string& Value::MemberName(std::size_t index) const {
  if (kind_ != Kind::kStruct || index >= members_.size()) return kNoText;
  return members_[index].name;
}

const Value* Value::MemberAt(std::size_t index) const {
  if (kind_ != Kind::kStruct || index >= members_.size()) return nullptr;
  return &members_[index].value;
}

// Leaves *out untouched when the kind is wrong, so a caller can preset a default.
bool Value::AsInt(int32_t* out) const {
  if (kind_ != Kind::kInt) return false;
  *out = int_;
  return true;
}

// The kind check matters because base64 bytes live in the same field and must not pass for text.
const std::string& Value::AsText() const { return kind_ == Kind::kString ? text_ : kNoText; }

std::size_t Value::BinarySize() const { return kind_ == Kind::kBase64 ? text_.size() : 0; }

// Null stands for an empty blob as well as for a wrong kind; kind() tells them apart.
const uint8_t* Value::BinaryData() const {
  if (kind_ != Kind::kBase64 || text_.empty()) return nullptr;
  return reinterpret_cast<const uint8_t*>(text_.data());
}

std::string Describe(const Value& value) {
  switch (value.kind()) {
    case Kind::kEmpty:
      return "nil";
    case Kind::kInt:
      return "an int";
    case Kind::kString:
      return "a string";
    case Kind::kBase64:
      return "a base64 blob";
    case Kind::kStruct:
      return "a struct of " + std::to_string(value.Count()) + " members";
    case Kind::kArray:
      return "an array of " + std::to_string(value.Count()) + " values";
  }
  // Reached only when the kind holds none of the enumerators.
  return "a value";
}

}  // namespace online::rpc
