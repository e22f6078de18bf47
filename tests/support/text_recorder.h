// Records every text the text areas draw while it lives (through
// SetTextDrawObserver): the target, clip, cursor, colours and text. One at a
// time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/blit_interface/geometry.h"

class COrvexSurface;

namespace orvex::test {

struct DrawnText {
  const COrvexSurface* target = nullptr;
  IntRect clip{0, 0, 0, 0};
  IntPoint cursor{0, 0};
  uint32_t colour = 0;
  uint32_t colour2 = 0;
  uint32_t edge = 0;
  uint32_t edge2 = 0;
  uint8_t effect = 0;
  std::string text;
};

class TextRecorder {
 public:
  TextRecorder();
  ~TextRecorder();
  TextRecorder(const TextRecorder&) = delete;
  TextRecorder& operator=(const TextRecorder&) = delete;

  const std::vector<DrawnText>& texts() const { return texts_; }
  void Clear() { texts_.clear(); }
  // The first record with exactly this text; null when none.
  const DrawnText* Find(const std::string& text) const;

 private:
  std::vector<DrawnText> texts_;
};

// The colour a text style gives the text.
uint32_t StyleColour(int style);

}  // namespace orvex::test
