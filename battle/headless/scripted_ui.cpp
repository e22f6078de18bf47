/*
 * Turns what a headless battle shows into trace lines and answers its questions from a script. The
 * constructor groups the answers by message id, and AskYesNo steps through a group with that
 * message's counter. Lines read the step from the shared BattleState as they are made, so the
 * state must outlive these objects.
 */
#include "battle/headless/scripted_ui.h"

#include <cstdio>

#include "battle/state.h"

namespace battle::headless {

ScriptedBattleUi::ScriptedBattleUi(const std::vector<ScriptAnswer>& answers, const BattleState* state,
                                   std::vector<std::string>* trace)
    : state_(state), trace_(trace) {
  for (const ScriptAnswer& a : answers) answers_[a.message].push_back(a.yes != 0 ? 1 : 0);
}

void ScriptedBattleUi::Add(const std::string& line) {
  if (trace_ != nullptr) trace_->push_back(line);
}

void ScriptedBattleUi::ShowMessage(int message_id, int wait) {
  char line[96];
  // The step is read even when there is no trace, so the state must not be null.
  std::snprintf(line, sizeof(line), "msg step %d %d wait %d", state_->m_step, message_id, wait);
  Add(line);
}

void ScriptedBattleUi::ShowMessageText(const char* text) {
  Add("msg step " + std::to_string(state_->m_step) + " text " + QuoteTraceText(text));
}

int ScriptedBattleUi::AskYesNo(int message_id) {
  int yes = 0;
  if (const auto it = answers_.find(message_id); it != answers_.end()) {
    std::size_t& n = asked_[message_id];
    // Answers {1, 0} give yes, no, no. A group holds at least one answer, so size() - 1 cannot
    // wrap.
    yes = it->second[n < it->second.size() ? n : it->second.size() - 1];
    ++n;
  }
  char line[96];
  std::snprintf(line, sizeof(line), "ask step %d %d %s", state_->m_step, message_id, yes != 0 ? "yes" : "no");
  Add(line);
  return yes;
}

void TracingBattleHooks::DirectionStarted(int32_t kind, const int32_t* values, int silent) {
  if (trace_ == nullptr) return;
  char line[128];
  std::snprintf(line, sizeof(line), "dir step %d kind %d v %d %d %d silent %d", state_->m_step, kind, values[0],
                values[1], values[2], silent);
  trace_->push_back(line);
}

std::string QuoteTraceText(const char* text) {
  std::string out = "\"";
  for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
    // Unsigned, so that a byte such as 0xe9 prints as \xe9 and not as a sign-extended value cut
    // short by the buffer.
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') {
      char hex[5];
      std::snprintf(hex, sizeof(hex), "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace battle::headless
