// What a headless world shows, as trace lines: the interface answers the
// script's questions and records every message and question, and the
// presentation records every direction that starts (drawing and sounding
// nothing). Each line carries the world's step when it happened:
//
//   msg step 40 6121 wait 1
//   msg step 40 text "..."
//   ask step 40 6196 no
//   dir step 31 kind 9 v 5 0 0 silent 1
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "battle/hooks.h"
#include "battle/headless/runner.h"
#include "battle/ui_slot.h"

namespace battle {
struct BattleState;
}

namespace battle::headless {

class ScriptedBattleUi final : public BattleUi {
 public:
  // `state` gives the step of each line, `trace` takes the lines.
  ScriptedBattleUi(const std::vector<ScriptAnswer>& answers, const BattleState* state, std::vector<std::string>* trace);

  void ShowMessage(int message_id, int wait) override;
  void ShowMessageText(const char* text) override;
  // The script's answers to a message are taken in order, the last one
  // again once they run out; a question the script does not answer is
  // answered no.
  int AskYesNo(int message_id) override;
  void BeginLoading() override {}
  void EndLoading() override {}
  void PumpLoading() override {}
  void SetDefaultCursor() override {}
  void PumpMessages() override {}
  int IsInputHeld() override { return 0; }

  // How often each message was asked so far (a run's saved point).
  std::map<int32_t, std::size_t>& asked() { return asked_; }

 private:
  void Add(const std::string& line);

  std::map<int32_t, std::vector<int>> answers_;
  std::map<int32_t, std::size_t> asked_;
  const BattleState* state_;
  std::vector<std::string>* trace_;
};

class TracingBattleHooks final : public NullBattleHooks {
 public:
  TracingBattleHooks(const BattleState* state, std::vector<std::string>* trace) : state_(state), trace_(trace) {}

  void DirectionStarted(int32_t kind, const int32_t* values, int silent) override;

 private:
  const BattleState* state_;
  std::vector<std::string>* trace_;
};

// A text as a trace shows it: quoted, with the bytes outside printable
// ASCII (and the quote and backslash) as \xHH.
std::string QuoteTraceText(const char* text);

}  // namespace battle::headless
