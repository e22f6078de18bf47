// The help content compiled into the program: the topic table (694
// entries, two trees keyed by the Japanese syllabary) and the link table
// (link id -> topic). The tables are written at build time from the help
// content source; the pages' texts are messages.
#pragma once

#include <cstdint>

struct HelpTopic {
  int32_t m_parent;       // -1 for a root
  const char* m_p_title;  // Shift-JIS; empty for the roots
  int32_t m_message_id;   // -1 for a group (a kana row or a syllable)
  int32_t m_index;
};

inline constexpr int32_t kHelpTopicCount = 694;
inline constexpr int32_t kHelpLinkCount = 573;
// Topics 0..266 form the tree the index shows; 267.. the second tree.
inline constexpr int32_t kHelpBrowsableCount = 267;

// The topic; null outside 0..693.
const HelpTopic* GetHelpTopic(int32_t topic);
// The topic link id n opens; an id outside 0..572 counts as 0.
int32_t GetHelpLinkTarget(int32_t link_id);
