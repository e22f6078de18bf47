// The battle script's "ui" lines played into the display's input router, as
// the window's input would bring them: a click, a right click, a drag or a
// key at the start of a numbered frame, at window pixels or at a named
// anchor resolved through the screens' own geometry when the line plays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battle/headless/runner.h"
#include "graphics/blit_interface/geometry.h"

class COrvexDisplayManager;
namespace battle {
class BattleScene;
}

namespace battle_demo {

// Where a point of a line is now: false with `why` when its anchor shows
// nothing clickable (a card not on the page, no council, no yes/no window).
bool ResolveUiPoint(const battle::headless::UiPoint& p, COrvexDisplayManager* display, battle::BattleScene* scene,
                    IntPoint* at, std::string* why);

class UiLinePlayer {
 public:
  UiLinePlayer(std::vector<battle::headless::ScriptUiEvent> events, COrvexDisplayManager* display,
               battle::BattleScene* scene);

  // The start of frame `frame`: every line of this frame or an earlier one
  // not yet played is routed, and its log line ("ui F click X,Y", or "ui F
  // … not played: WHY") added to `said`.
  void StartFrame(int32_t frame, std::vector<std::string>* said);
  bool done() const { return next_ >= events_.size(); }
  // The lines whose anchor could not be resolved.
  int32_t missed() const { return missed_; }

 private:
  void Play(const battle::headless::ScriptUiEvent& e, std::vector<std::string>* said);

  std::vector<battle::headless::ScriptUiEvent> events_;
  COrvexDisplayManager* display_;
  battle::BattleScene* scene_;
  std::size_t next_ = 0;
  int32_t missed_ = 0;
};

}  // namespace battle_demo
