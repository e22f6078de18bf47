// The program's text formatter.
//
// printf-style specifications for integers, characters and strings, plus the
// conversions for Japanese display:
//   w       full-width digits (０..９)
//   y       full-width for 0..9, ASCII decimal above
//   m / M   a sum of money in 貫 and 文 (ASCII / full-width digits)
//   t / T   a number grouped with 万 (ASCII / full-width digits)
//   k       kanji numerals
// and the flag '=' (centre). There is no floating point. Texts are
// Shift-JIS bytes.
//
// Arguments are checked at compile time: integers of any width (their low 32
// bits are used), char and const char* are packed into tagged 32-bit slots;
// anything else does not compile. A conversion whose argument is missing or
// of the wrong kind produces nothing and still consumes the slot.
//
// All formatting state is local to the call, so any thread may format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// One packed argument.
struct FormatArg {
  enum class Kind : uint32_t { kInteger, kText };
  Kind kind;
  union {
    uint32_t value;
    const char* text;
  };
};

template <typename T>
concept FormatIntegerArgument =
    std::is_integral_v<std::remove_cvref_t<T>> && !std::is_same_v<std::remove_cvref_t<T>, bool>;

template <typename T>
concept FormatTextArgument =
    std::is_pointer_v<std::decay_t<T>> && std::is_same_v < std::remove_const_t<std::remove_pointer_t<std::decay_t<T>>>,
char > ;

template <typename T>
concept FormatArgument = FormatIntegerArgument<T> || FormatTextArgument<T>;

template <FormatArgument T>
constexpr FormatArg MakeFormatArg(const T& v) {
  FormatArg a{};
  if constexpr (FormatTextArgument<T>) {
    a.kind = FormatArg::Kind::kText;
    a.text = v;
  } else {
    a.kind = FormatArg::Kind::kInteger;
    a.value = static_cast<uint32_t>(v);
  }
  return a;
}

// A view of the packed argument list.
class FormatArgs {
 public:
  constexpr FormatArgs() = default;
  constexpr FormatArgs(const FormatArg* slots, int count) : slots_(slots), count_(count) {}
  constexpr const FormatArg* slots() const { return slots_; }
  constexpr int count() const { return count_; }

 private:
  const FormatArg* slots_ = nullptr;
  int count_ = 0;
};

// Holds the slots of one call; converts to FormatArgs for the non-template
// entry points.
template <int N>
struct FormatArgPack {
  FormatArg slots[N > 0 ? N : 1];
  constexpr operator FormatArgs() const { return FormatArgs(slots, N); }
};

template <FormatArgument... A>
constexpr FormatArgPack<sizeof...(A)> PackFormatArgs(const A&... args) {
  return FormatArgPack<sizeof...(A)>{{MakeFormatArg(args)...}};
}

// Where the engine writes. Every byte goes through one rule: when bound is
// null or cursor lies below it, the byte is stored and cursor advances;
// otherwise it is dropped, and so is every later byte. A double-byte
// character cut by the bound is dropped whole. A null cursor stores nothing.
struct FormatOutput {
  char* cursor = nullptr;
  char* bound = nullptr;
};

// Formats into out without a terminating NUL; out.cursor is left after the
// last stored byte. Returns the number of bytes produced, dropped bytes
// included. A null format produces nothing.
int FormatEngine(FormatOutput& out, const char* format, FormatArgs args);

// Formats into buffer, stores a terminating NUL and returns the bytes stored
// before it: at most size - 1. With size < 1 or a null buffer nothing is
// stored and 0 is returned.
int FormatTextN(int size, char* buffer, const char* format, FormatArgs args);

template <FormatArgument... A>
int FormatTextN(int size, char* buffer, const char* format, const A&... args) {
  return FormatTextN(size, buffer, format, PackFormatArgs(args...));
}

// Unbounded form: the buffer must hold the whole text. Project code passes
// the size (FormatTextN or FormatTextTo).
int FormatText(char* buffer, const char* format, FormatArgs args);

template <FormatArgument... A>
int FormatText(char* buffer, const char* format, const A&... args) {
  return FormatText(buffer, format, PackFormatArgs(args...));
}

// Bounded by the array's size.
template <std::size_t N, FormatArgument... A>
int FormatTextTo(char (&buffer)[N], const char* format, const A&... args) {
  static_assert(N >= 1 && N <= 0x7FFFFFFF);
  return FormatTextN(static_cast<int>(N), buffer, format, PackFormatArgs(args...));
}
