/*
 * Defines the GeneratedMessageSources without parameters, which returns an empty list.
 */
#include "tools/mkdata/kinds/message_sources.h"

namespace mkdata {

std::vector<msgc::Source> GeneratedMessageSources() { return {}; }

}  // namespace mkdata
