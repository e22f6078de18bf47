/*
 * Shows the page of a guide once and remembers that it was shown. RunGuide finds the page ids,
 * leaves if there are none or the guide is already marked, then dims the screen, shows the pages
 * in order and ends the dimming. The mark is set before the settings are saved, so that the save
 * includes it.
 */
#include "online/scenes/guides.h"

#include "data/gamedata/game_data.h"
#include "data/messages/message_request.h"
#include "data/resources/game_config.h"
#include "data/resources/game_config_services.h"
#include "graphics/sprites/sprite.h"
#include "sound/game/sound_calls.h"
#include "ui/widgets/message_helpers.h"
#include "ui/widgets/message_window.h"

namespace {

struct GuideRow {
  int guide;
  int page;
};
constexpr GuideRow kGuides[] = {{0, 6291}, {1, 6292}, {2, 6293}, {3, 6297}, {6, 6299}, {7, 6300}, {8, 6301}};

}  // namespace

GuidePages GetGuidePages(int n) {
  for (const GuideRow& row : kGuides) {
    if (row.guide == n) return {row.page, row.page};
  }
  return {};
}

void ShowGuideRow(const char* text, const CPerson* person, COrvexSprite* picture) {
  // The picture RunGuide passes has no screen, so this branch serves callers that do show one.
  if (picture != nullptr && picture->m_p_screen != nullptr) {
    g_mesWin.Close();
    g_mesWin.Open(kMessageWindowZ);
    HideEventPicture(picture);
  }
  g_mesWin.ShowPersonText(1, text, 0, person, -1, 0);
}

void RunGuide(int n) {
  const GuidePages pages = GetGuidePages(n);
  if (pages.first < 0 || IsGuideShown(n)) return;
  const CPerson* person = GetPerson(kGuideOfficer);
  PlaySoundEffect(kGuideSound);
  BeginScreenDim();
  COrvexSprite picture;  // the pages show no picture: it stays empty
  for (int page = pages.first; page <= pages.last; ++page) {
    MessageRequest request;
    PrepareMessageRequest(&request, page);
    ShowGuideRow(GetMessageText(&request), person, &picture);
  }
  EndScreenDim(&picture);
  SetGuideShown(n);
  SaveConfig();
}
