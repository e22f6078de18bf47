/*
 * Supplies the log's prefix filter and the one-line event text that Recording::OnEvent writes.
 */
#include "tests/support/input/recording_views.h"

namespace orvex::test {

std::vector<std::string> EventLog::Matching(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& l : lines_) {
    // Searching backwards from position 0 can match only at the start; an empty prefix matches
    // every line.
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  }
  return out;
}

std::string FormatEvent(const ViewEvent& e) {
  char text[160];
  std::snprintf(text, sizeof text, "event %d id=0x%X x=%d y=%d v=%d", e.m_type, static_cast<unsigned>(e.m_id), e.m_x,
                e.m_y, e.m_value);
  return text;
}

}  // namespace orvex::test
