// Message sources made from the sample data rather than written by hand.
#pragma once

#include <vector>

#include "tools/msgc/msgc.h"

namespace mkdata {

// The officers' biographies (file 03): one short sentence naming each
// sample officer, at the message id of his biography.
std::vector<msgc::Source> GeneratedMessageSources();

}  // namespace mkdata
