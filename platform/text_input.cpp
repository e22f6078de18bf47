/*
 * Start, Stop, IsActive and SetCompositionRect go straight to whichever display backend is active,
 * so that state lives there; only the two mode words are kept here, and nothing in this code
 * passes them on.
 */
#include "platform/text_input.h"

#include "platform/display_backend.h"

namespace platform {
namespace {

// Plain globals without a lock, which holds only while callers stay on the window's thread.
uint32_t g_conversion_mode = 0;
uint32_t g_sentence_mode = 0;

}  // namespace

void TextInput::Start() { ActiveDisplayBackend().SetTextInput(true); }

void TextInput::Stop() { ActiveDisplayBackend().SetTextInput(false); }

bool TextInput::IsActive() { return ActiveDisplayBackend().IsTextInputActive(); }

void TextInput::SetCompositionRect(int x, int y, int w, int h) { ActiveDisplayBackend().SetTextInputRect(x, y, w, h); }

void TextInput::SetModes(uint32_t conversion, uint32_t sentence) {
  g_conversion_mode = conversion;
  g_sentence_mode = sentence;
}

uint32_t TextInput::ConversionMode() { return g_conversion_mode; }

uint32_t TextInput::SentenceMode() { return g_sentence_mode; }

}  // namespace platform
