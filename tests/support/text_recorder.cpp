/*
 * Copies the state of a text area at each observed draw into the live recorder's list. The
 * observer is a plain function pointer with no context argument, so it reaches that list through a
 * global.
 */
#include "tests/support/text_recorder.h"

#include "graphics/text/text_area.h"
#include "graphics/text/text_styles.h"

namespace orvex::test {
namespace {

std::vector<DrawnText>* g_sink = nullptr;

void Record(const CTextArea& area, const char* text) {
  if (g_sink == nullptr) return;
  DrawnText d;
  d.target = area.m_p_target;
  d.clip = area.m_clip;
  d.cursor = IntPoint{area.m_cursor_x, area.m_cursor_y};
  d.colour = area.m_colour;
  d.colour2 = area.m_colour2;
  d.edge = area.m_edge_colour;
  d.edge2 = area.m_edge_colour2;
  d.effect = area.m_effect;
  d.text = text;
  g_sink->push_back(std::move(d));
}

}  // namespace

TextRecorder::TextRecorder() {
  g_sink = &texts_;
  SetTextDrawObserver(Record);
}

TextRecorder::~TextRecorder() {
  // The observer is removed before the sink is cleared and the list destroyed.
  SetTextDrawObserver(nullptr);
  g_sink = nullptr;
}

const DrawnText* TextRecorder::Find(const std::string& text) const {
  for (const DrawnText& d : texts_) {
    if (d.text == text) return &d;
  }
  return nullptr;
}

// The style indexes the table unchecked, so it must be a valid entry.
uint32_t StyleColour(int style) { return kTextStyles[static_cast<size_t>(style)].colour; }

}  // namespace orvex::test
