// An advice slot that records the calls battle-state code makes.
#pragma once

#include <cstdint>
#include <vector>

#include "battle/hooks.h"

namespace battle::test {

class RecordingAdvice final : public AdviceHooks {
 public:
  struct Call {
    const CBtlObjFort* fort;
    int32_t step;
  };
  void RunFortCaptureAdvice(CBtlObjFort* fort) override;
  std::vector<Call> calls;
};

// A presentation slot that records looks and counts every other action.
class RecordingHooks final : public BattleHooks {
 public:
  int PlayEffect(const IBtlFocusableObj*, int kind, FieldPos, int, int) override {
    effects.push_back(kind);
    return 1;
  }
  int PlayPositionalSound(const IBtlFocusableObj*, int id, FieldPos, bool) override {
    sounds.push_back(id);
    return 1;
  }
  int PlaySound(int id) override {
    sounds.push_back(id);
    return 1;
  }
  int ShowLook(const IBtlFocusableObj* obj, int look) override {
    looks.push_back({obj, look});
    return 1;
  }
  int ShowPopup(const IBtlFocusableObj*, int kind, int) override {
    popups.push_back(kind);
    return 1;
  }
  int ShowMiniMapMarker(FieldPos) override {
    ++markers;
    return 1;
  }
  int ChangeCommandRows(int side, int delta) override {
    rows.push_back({side, delta});
    return 1;
  }
  int StopLoopingSounds(const IBtlFocusableObj*) override { return 1; }

  struct Look {
    const IBtlFocusableObj* obj;
    int look;
  };
  std::vector<int> effects;
  std::vector<int> sounds;
  std::vector<Look> looks;
  std::vector<int> popups;
  std::vector<std::pair<int, int>> rows;
  int markers = 0;
};

}  // namespace battle::test
