// The player's progress and title notices after a battle (or from the
// profile): a progress step up to 50 plays sound 14 and shows message 6288;
// a title plays sound 15, shows 6289 with the title's count and the title
// itself (6290) as a notice, then marks the title's one-time notice flag
// and saves the settings.
#pragma once

#include <cstdint>
#include <string>

namespace online {

inline constexpr int kProgressTitleBytes = 15;  // three parts of 5 bytes

struct ProgressValues {
  int32_t new_value = 0;
  int32_t previous_value = 0;
  uint8_t title[kProgressTitleBytes] = {};
  int16_t title_index = 0;
};

// From the end-match result in the user record's bytes (2388, 2392, 2356,
// 2377) or from the profile record's (240, 244, 208, 229).
ProgressValues ReadProgressFromEndMatch(const uint8_t* user_record);
ProgressValues ReadProgressFromProfile(const uint8_t* net_user);

// The three parts joined with "-", each cut to its 5 bytes without
// splitting a double-byte character. CP932.
std::string JoinProgressTitle(const uint8_t (&title)[kProgressTitleBytes]);
// Titles counted by index 0..7 (1, 5, 10, 20, 30, 40, 50, 0); 0 for any
// other index.
int ProgressTitleCount(int index);

// Shows the notices for the values: the steps above, over the message
// window, the notice window and the settings record. A title index outside
// 0..7 shows count 0 and sets no notice flag.
void ShowProgressNotices(const ProgressValues& values);
// From the end-match result (after_battle set) or the profile.
void ShowProgressNotices(int after_battle);

}  // namespace online
