// Scratch strings: texts that live only for a moment (a formatted number, a
// name with a title, a log line) are built in slots handed out in turn from
// one global ring, so no caller allocates or frees.
//
// A slot stays valid until 127 further slots have been handed out; use a
// scratch string at once (display, copy, log) and do not hold on to it.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/text_format.h"

class CRingStringBuffer {
 public:
  static constexpr int kSlotCount = 128;
  static constexpr int kSlotSize = 256;

  CRingStringBuffer() = default;
  virtual ~CRingStringBuffer() = default;
  CRingStringBuffer(const CRingStringBuffer&) = delete;
  CRingStringBuffer& operator=(const CRingStringBuffer&) = delete;

  // The next slot, with its first byte set to 0. Callers may write up to 255
  // characters and the terminator into it.
  char* Next();

  // Formats into the next slot: at most 255 bytes of text, always
  // terminated; a double-byte character cut at the end is dropped whole.
  char* Format(const char* format, FormatArgs args);

  template <FormatArgument... A>
  char* Format(const char* format, const A&... args) {
    return Format(format, FormatArgs(PackFormatArgs(args...)));
  }

 private:
  std::atomic<uint32_t> next_{0};
  char slots_[kSlotCount][kSlotSize] = {};
};

extern CRingStringBuffer g_ring_strings;

// value as "%d" in the next slot of g_ring_strings.
char* FormatIntTemp(int value);
