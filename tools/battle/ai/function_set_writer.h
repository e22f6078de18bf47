// The function-set resource writer: expressions in prefix notation, for
// example "(add 2 3)", become their node codes in pre-order followed by the
// end code (0x40000001, 2, 3, 0x40000015). Operator and primitive names are
// those of the evaluator's tables; an empty text is the empty expression.
// Raw mode writes any code sequence as it stands, for malformed sets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace battle_tools {

// Encodes one expression and its end code into *codes (appended). False,
// with a message in *error, for an unknown name, a wrong operand count, a
// literal a resource cannot carry (bit 29 or 30 set, or the no-value mark
// 0x80000000), the end operator inside an expression, or stray text.
bool EncodeExpression(std::string_view text, std::vector<uint32_t>* codes, std::string* error);

class FunctionSetWriter {
 public:
  // Appends one expression; false (nothing appended) when it does not encode.
  bool Add(std::string_view text, std::string* error = nullptr);
  // Raw mode: the codes as they stand (no end code added).
  void AddRaw(const std::vector<uint32_t>& codes);
  // The codes so far, and the resource bytes (little-endian words). With
  // `pad`, empty expressions follow until the set holds 85.
  const std::vector<uint32_t>& codes() const { return codes_; }
  int32_t expressions() const { return expressions_; }
  std::string Bytes(bool pad = true) const;

 private:
  std::vector<uint32_t> codes_;
  int32_t expressions_ = 0;
};

// The sample sets of resources 35, 36 and 37 (set 0..2): 85 expression
// texts each. Set 0 uses every operator and primitive, set 1 mixes nested
// conditionals, set 2 is 85 empty expressions.
const std::vector<std::string>& SampleFunctionSetSource(int set);
// The resource bytes of sample set 0..2 (empty for any other number).
std::string BuildSampleFunctionSet(int set);

}  // namespace battle_tools
