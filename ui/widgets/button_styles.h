// Button images by style (the base id of graphics/skin/button_state_tables.h).
#pragma once

class COrvexButton;
class COrvexStrButton;

// The style's six parts through the button's SetStateImageParts; nothing
// for a null button or a base id that is not a style.
void SetButtonImagesFromBase(int base, COrvexButton* button);
void SetStrButtonImagesFromBase(int base, COrvexStrButton* button);
