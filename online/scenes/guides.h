// First-visit guides: the first time the player sees certain online
// scenes, the screen dims and the guide officer (194) reads a page in the
// message window; the guide is then marked shown in the settings and saved,
// so it never shows again.
//
// Window's thread only.
#pragma once

class COrvexSprite;
class CPerson;

inline constexpr int kGuideOfficer = 194;
inline constexpr int kGuideSound = 22;

struct GuidePages {
  int first = -1;  // message ids, inclusive; -1: the guide has no pages
  int last = -1;
};

// The pages of guide n: 0..3 and 6..8 have one each (6291-6293, 6297,
// 6299-6301); every other index has none.
GuidePages GetGuidePages(int n);

// Shows guide n once: nothing when it is marked shown or has no pages.
void RunGuide(int n);
// One page: a picture shown on `picture` is hidden first (the message
// window reopens above it); then the text with the guide's portrait and
// name, waiting for the player.
void ShowGuideRow(const char* text, const CPerson* person, COrvexSprite* picture);
