// Message sources made from the sample data rather than written by hand.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/msgc/msgc.h"

namespace mkdata {

// The officers' biographies (file 03): one short sentence naming each
// officer of an officer table (records of 264 bytes, as the scenario holds
// them), at the message id of his biography. Officers without a name or
// without a biography message are left out. False, with the two officers
// named in *error, when two officers map to one biography id.
bool BiographySources(std::string_view officer_records, std::vector<msgc::Source>* out, std::string* error);

// The help pages (file 04), from the help content source; false with
// *error naming its line when the content is refused.
bool HelpPageSources(std::vector<msgc::Source>* out, std::string* error);
// The texts of the first `count` help pages, as the program gets them.
std::vector<std::string> HelpPageSamples(int count);

// Every generated source: the biographies of the sample scenario's
// officers and the help pages. False with *error as above.
bool GeneratedMessageSources(std::vector<msgc::Source>* out, std::string* error);

}  // namespace mkdata
