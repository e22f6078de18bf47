// Message-window helpers the screens share: a dimmed screen around a run
// of texts, and texts shown beside an event picture.
//
// Window's thread only.
#pragma once

class COrvexSprite;
class CPerson;

// Darkens the screen (effect 1 of the topmost sprite screen: target 128
// over 1000 ms) and opens the message window.
void BeginScreenDim();
// Closes the message window, fades the picture out when it is shown and
// lets the darkening fade back over 500 ms once no dim is left.
void EndScreenDim(COrvexSprite* picture);
// Picture n <= 36: shown (ShowMessageShowingPicture); else hidden.
void ShowMessageWithPicture(int n, const char* text, const CPerson* speaker, COrvexSprite* picture);
// Shows event picture n under the message window, then the speaker's text
// with the portrait at preset 1.
void ShowMessageShowingPicture(COrvexSprite* picture, const CPerson* speaker, const char* text, int n);
// Fades a shown picture out, then the speaker's text at preset 0.
void ShowMessageHidingPicture(COrvexSprite* picture, const CPerson* speaker, const char* text);
