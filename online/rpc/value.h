// The value model of the XML-RPC layer: empty, int32, string (CP932 bytes),
// base64 bytes, struct (members in order; a lookup takes the first match)
// and array. Readers never fail: a missing member or element is null, and a
// reader of the wrong kind gives its default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace online::rpc {

enum class Kind : uint8_t { kEmpty, kInt, kString, kBase64, kStruct, kArray };

class Value {
 public:
  Value() = default;
  static Value Int(int32_t v);
  static Value String(std::string_view cp932);
  static Value Base64(const void* data, std::size_t size);
  // Takes the bytes as they are.
  static Value Base64(std::string bytes);
  static Value Struct();
  static Value Array();

  Kind kind() const { return kind_; }
  bool IsEmpty() const { return kind_ == Kind::kEmpty; }

  // Struct builders (the value becomes a struct when it is empty).
  void AddInt(std::string_view name, int32_t v);
  void AddString(std::string_view name, const char* text, std::size_t length);
  void AddString(std::string_view name, const char* zero_terminated);
  void AddBase64(std::string_view name, const void* data, std::size_t size);
  // Adds an empty array member and returns it for filling.
  Value& AddArray(std::string_view name);
  void AddMember(std::string_view name, Value v);
  // Array builders (the value becomes an array when it is empty).
  void AppendInt(int32_t v);
  // Appends an empty struct and returns it for filling.
  Value& AppendStruct();
  void Append(Value v);

  // Readers.
  const Value* Member(std::string_view name) const;  // struct only
  std::size_t Count() const;                         // members or elements
  const Value* Element(std::size_t index) const;     // array only
  const std::string& MemberName(std::size_t index) const;
  const Value* MemberAt(std::size_t index) const;
  bool AsInt(int32_t* out) const;     // int only
  const std::string& AsText() const;  // string only, else empty
  std::size_t BinarySize() const;     // base64 only, else 0
  const uint8_t* BinaryData() const;

 private:
  struct MemberEntry;
  void MakeStruct();
  void MakeArray();

  Kind kind_ = Kind::kEmpty;
  int32_t int_ = 0;
  std::string text_;  // string text or base64 bytes
  std::vector<MemberEntry> members_;
  std::vector<Value> elements_;
};

struct Value::MemberEntry {
  std::string name;
  Value value;
};

// What a value is, for logs: "nil", "an int", "a struct of 3 members" ...
std::string Describe(const Value& value);

}  // namespace online::rpc
