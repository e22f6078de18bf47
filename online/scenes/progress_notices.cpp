/*
 * Shows a player's progress step and new title as sounds and messages. Two readers take the same
 * set of values from raw record bytes, one from the end-match result and one from the profile, and
 * a single routine shows them, so both sources behave alike. The progress step and the title are
 * judged separately: either, both or neither may appear. A title within the known range also sets
 * a flag in the settings, which are then saved.
 */
#include "online/scenes/progress_notices.h"

#include <array>
#include <cstring>

#include "data/gamedata/game_data.h"
#include "data/gamedata/message_service.h"
#include "data/messages/message_request.h"
#include "data/resources/game_config.h"
#include "data/resources/game_config_services.h"
#include "foundation/byte_order.h"
#include "foundation/sjis_string.h"
#include "online/client/online_client.h"
#include "sound/game/sound_calls.h"
#include "ui/widgets/notice_window.h"

namespace online {
namespace {

constexpr int kProgressSound = 14;
constexpr int kTitleSound = 15;
constexpr int kProgressMessage = 6288;
constexpr int kTitleCountMessage = 6289;
constexpr int kTitleMessage = 6290;
constexpr int kProgressLimit = 50;
constexpr int kTitleNoticeFlagBase = 7;
constexpr int kPartBytes = 5;
constexpr std::array<int, 8> kTitleCounts = {1, 5, 10, 20, 30, 40, 50, 0};

// Copies the values out of a record at the given byte offsets. A null record gives zeros, which
// show no notice: 0 is not below 0 and the title is empty. The index sits at an odd offset, so it
// is loaded bytewise.
ProgressValues ReadAt(const uint8_t* bytes, int new_at, int previous_at, int title_at, int index_at) {
  ProgressValues v;
  if (bytes == nullptr) return v;
  v.new_value = byte_order::LoadLeI32(bytes + new_at);
  v.previous_value = byte_order::LoadLeI32(bytes + previous_at);
  std::memcpy(v.title, bytes + title_at, kProgressTitleBytes);
  v.title_index = byte_order::LoadLeI16(bytes + index_at);
  return v;
}

void ShowMessageWithNumber(int id, int32_t number) {
  MessageRequest request;
  PrepareMessageRequest(&request, id);
  SetMessageNumberArg(&request, number);
  ShowMessageAndWait(GetMessageText(&request), nullptr, 1, 0);
}

}  // namespace

// The block has the same layout as in the profile: from the title's start, the index is at +21,
// the new value at +32 and the previous one at +36.
ProgressValues ReadProgressFromEndMatch(const uint8_t* user_record) {
  return ReadAt(user_record, 2388, 2392, 2356, 2377);
}

ProgressValues ReadProgressFromProfile(const uint8_t* net_user) { return ReadAt(net_user, 240, 244, 208, 229); }

// The dashes are added even around empty parts, so parts "AB", "C" and an empty one give "AB-C-".
// A part that fills its 5 bytes needs no terminator.
std::string JoinProgressTitle(const uint8_t (&title)[kProgressTitleBytes]) {
  std::string joined;
  for (int part = 0; part < 3; ++part) {
    if (part > 0) joined += '-';
    const uint8_t* p = title + part * kPartBytes;
    for (int i = 0; i < kPartBytes && p[i] != 0;) {
      const int width = IsSjisLeadByte(p[i]) ? 2 : 1;
      // A lead byte in the fifth place has no trail byte within its part, so it is dropped. The
      // length test must come first: it keeps p[i + 1] inside the part.
      if (i + width > kPartBytes || (width == 2 && p[i + 1] == 0)) break;
      joined.append(reinterpret_cast<const char*>(p + i), static_cast<size_t>(width));
      i += width;
    }
  }
  return joined;
}

int ProgressTitleCount(int index) {
  return index >= 0 && index < static_cast<int>(kTitleCounts.size()) ? kTitleCounts[static_cast<size_t>(index)] : 0;
}

void ShowProgressNotices(const ProgressValues& values) {
  // Only a rise counts, and the limit applies to the new value: 49 to 50 is shown, 50 to 51 and 50
  // to 50 are not.
  if (values.previous_value < values.new_value && values.new_value <= kProgressLimit) {
    PlaySoundEffect(kProgressSound);
    ShowMessageWithNumber(kProgressMessage, values.new_value);
  }
  // An empty first part means no new title, whatever the other two parts hold.
  if (values.title[0] == 0) return;
  PlaySoundEffect(kTitleSound);
  ShowMessageWithNumber(kTitleCountMessage, ProgressTitleCount(values.title_index));
  MessageRequest request;
  PrepareMessageRequest(&request, kTitleMessage);
  SetMessageStringArg(&request, 0, JoinProgressTitle(values.title).c_str());
  ShowNotice(nullptr, GetMessageText(&request));
  // The service's index is not trusted: only the eight titles have a flag.
  if (values.title_index >= 0 && values.title_index < static_cast<int>(kTitleCounts.size())) {
    // Indexes 0 to 7 map to flags 7 to 14. An index outside would write some other notice's flag.
    SetNoticeFlag(values.title_index + kTitleNoticeFlagBase, 1);
    SaveConfig();
  }
}

void ShowProgressNotices(int after_battle) {
  if (after_battle) {
    const OnlineUserRecord* record = GetOrvexNet().m_user;
    // Without a user record there is no end-match result to show; the profile is not used in its
    // place.
    if (record == nullptr) return;
    ShowProgressNotices(ReadProgressFromEndMatch(reinterpret_cast<const uint8_t*>(record)));
  } else {
    ShowProgressNotices(ReadProgressFromProfile(g_game_data.m_net_user.data()));
  }
}

}  // namespace online
