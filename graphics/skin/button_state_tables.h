// Button styles: a style is named by the atlas part of its normal image
// (the base id); its row gives the part of each of the six states (normal,
// hover, pressed, pressed and hovered, not clickable, not clickable and
// hovered) and, for caption buttons, how many consecutive parts make one
// state image.
#pragma once

#include <array>
#include <cstdint>
#include <span>

struct ButtonStyleRow {
  int32_t base;
  std::array<int32_t, 6> parts;
  int32_t parts_per_state;  // -1 for image buttons
};

enum class ButtonStyleTable { kImage, kCaption };

// Every row of a table, in base order.
std::span<const ButtonStyleRow> ButtonStyleRows(ButtonStyleTable table);
// The row of the base id, or null.
const ButtonStyleRow* FindButtonStyle(ButtonStyleTable table, int base);
