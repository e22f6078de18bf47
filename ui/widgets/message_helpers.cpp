/*
 * Runs message texts under a darkened screen and beside an event picture, driving the global
 * message window. BeginScreenDim and EndScreenDim bracket a run of texts; between them
 * ShowMessageWithPicture chooses, by picture number, whether the picture is shown or faded out
 * before the speaker's text.
 */
#include "ui/widgets/message_helpers.h"

#include "graphics/display/display_manager.h"
#include "graphics/sprites/sprite.h"
#include "ui/widgets/message_window.h"

namespace {

constexpr uint32_t kDimInMs = 1000;
constexpr uint32_t kDimOutMs = 500;
constexpr int32_t kDimTarget = 128;

COrvexScreenEffect* DimEffect() {
  COrvexSpriteScreen* screen = g_p_display_manager != nullptr ? g_p_display_manager->TopmostScreen() : nullptr;
  return screen != nullptr ? &screen->m_effects[kMessageDimEffect] : nullptr;
}

// Open does nothing while the window is open, so it has to be closed first to enter the window
// stack anew.
void ReopenAbovePicture() {
  g_mesWin.Close();
  g_mesWin.Open(kMessageWindowZ);
}

}  // namespace

void BeginScreenDim() {
  if (COrvexScreenEffect* effect = DimEffect()) effect->Start(kDimInMs, kMessageDimZ, kDimTarget, 0);
  g_mesWin.Open(kMessageWindowZ);
}

void EndScreenDim(COrvexSprite* picture) {
  g_mesWin.Close();
  if (picture != nullptr && picture->m_p_screen != nullptr) HideEventPicture(picture);
  if (COrvexScreenEffect* effect = DimEffect()) effect->Stop(kDimOutMs, false);
}

void ShowMessageWithPicture(int n, const char* text, const CPerson* speaker, COrvexSprite* picture) {
  // A negative number also lands here; ShowEventPicture then finds no image and the text appears
  // without a new picture.
  if (n <= kEventPictureCount - 1) {
    ShowMessageShowingPicture(picture, speaker, text, n);
  } else {
    ShowMessageHidingPicture(picture, speaker, text);
  }
}

void ShowMessageShowingPicture(COrvexSprite* picture, const CPerson* speaker, const char* text, int n) {
  if (picture != nullptr && picture->m_p_screen == nullptr) ReopenAbovePicture();
  ShowEventPicture(picture, n);
  g_mesWin.ShowPersonText(1, text, 0, speaker, 1, -1);
}

void ShowMessageHidingPicture(COrvexSprite* picture, const CPerson* speaker, const char* text) {
  if (picture != nullptr && picture->m_p_screen != nullptr) {
    ReopenAbovePicture();
    HideEventPicture(picture);
  }
  g_mesWin.ShowPersonText(1, text, 0, speaker, 0, -1);
}
