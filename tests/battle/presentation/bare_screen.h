// A bare display manager as the program's: its sprite screen (over a small
// back buffer) is the topmost one the battle's sprites join while it lives.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/display/display_manager.h"

namespace battle::test {

class BareSpriteScreen {
 public:
  BareSpriteScreen() {
    EXPECT_TRUE(display_.m_display_allocator.Initialize(block_.data(), static_cast<int>(block_.size()), 4, 4, 16));
    EXPECT_EQ(display_.m_back_buffer.Create(64, 64, &display_.m_display_allocator), 1);
    EXPECT_TRUE(display_.CreateSpriteScreen());
    g_p_display_manager = &display_;
  }
  ~BareSpriteScreen() { g_p_display_manager = nullptr; }
  BareSpriteScreen(const BareSpriteScreen&) = delete;
  BareSpriteScreen& operator=(const BareSpriteScreen&) = delete;

  COrvexSpriteScreen* screen() const { return display_.TopmostScreen(); }

 private:
  std::vector<uint8_t> block_ = std::vector<uint8_t>(1u << 20);
  COrvexDisplayManager display_;
};

}  // namespace battle::test
