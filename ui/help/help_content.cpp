/*
 * Bounds-checks each lookup into the built-in help tables and stops the build when an included
 * table's size differs from the count in the header.
 */
#include "ui/help/help_content.h"

namespace {
#include "ui/help/help_content.inc"

static_assert(sizeof(kHelpTopics) / sizeof(kHelpTopics[0]) == kHelpTopicCount);
static_assert(sizeof(kHelpLinks) / sizeof(kHelpLinks[0]) == kHelpLinkCount);
}  // namespace

const HelpTopic* GetHelpTopic(int32_t topic) {
  return topic >= 0 && topic < kHelpTopicCount ? &kHelpTopics[topic] : nullptr;
}

int32_t GetHelpLinkTarget(int32_t link_id) {
  return kHelpLinks[link_id >= 0 && link_id < kHelpLinkCount ? link_id : 0];
}
