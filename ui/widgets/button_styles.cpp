/*
 * Looks up a style row by its base id and hands the row's image parts to a button.
 */
#include "ui/widgets/button_styles.h"

#include "graphics/skin/button_state_tables.h"
#include "ui/widgets/caption_button.h"

void SetButtonImagesFromBase(int base, COrvexButton* button) {
  const ButtonStyleRow* row = FindButtonStyle(ButtonStyleTable::kImage, base);
  // Image rows pass -1 where caption rows pass their parts per state.
  if (button != nullptr && row != nullptr) button->SetStateImageParts(row->parts.data(), -1);
}

void SetStrButtonImagesFromBase(int base, COrvexStrButton* button) {
  const ButtonStyleRow* row = FindButtonStyle(ButtonStyleTable::kCaption, base);
  if (button != nullptr && row != nullptr) button->SetStateImageParts(row->parts.data(), row->parts_per_state);
}
