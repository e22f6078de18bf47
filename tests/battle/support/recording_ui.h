// A player's interface double: records every message and question, and
// answers questions from a table (no by default).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "battle/ui_slot.h"

namespace battle::test {

// Stands in for the player's interface and writes what it is told as text into one list, so the
// order of messages, questions and cursor changes can be checked. Tests fill `answers` before the
// question comes up.
class RecordingBattleUi final : public BattleUi {
 public:
  void ShowMessage(int id, int wait) override {
    events.push_back("msg " + std::to_string(id) + " " + std::to_string(wait));
  }
  void ShowMessageText(const char* text) override { events.push_back(std::string("text ") + text); }
  int AskYesNo(int id) override {
    events.push_back("ask " + std::to_string(id));
    // Looking up with find keeps an unlisted id from being added to the table.
    const auto it = answers.find(id);
    return it != answers.end() ? it->second : 0;
  }
  void BeginLoading() override { events.push_back("loading on"); }
  void EndLoading() override { events.push_back("loading off"); }
  // Pumping leaves no event, so `events` does not depend on how often a caller pumps.
  void PumpLoading() override {}
  void SetDefaultCursor() override { events.push_back("cursor"); }
  void SetBattleCursor(int index) override { events.push_back("battle cursor " + std::to_string(index)); }
  void PumpMessages() override {}
  int IsInputHeld() override { return 0; }
  void BattleOpened() override { events.push_back("opened"); }
  void BattleClosed() override { events.push_back("closed"); }

  std::map<int, int> answers;
  std::vector<std::string> events;
};

}  // namespace battle::test
