// An advice slot that records the calls battle-state code makes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battle/hooks.h"

namespace battle::test {

// Test doubles that take the place of the advice and presentation slots and append what they are
// told to public lists. Fort captures go to `calls` with their step, while the other advice goes
// through Note into `others` as a name and two numbers, with 0 for unused ones. RecordingHooks
// keeps a list per kind of action, so order is kept within a list but not between lists. Nothing
// is cleared between calls, so a test that wants only later entries has to clear the lists or
// remember their sizes.
class RecordingAdvice final : public AdviceHooks {
 public:
  struct Call {
    const CBtlObjFort* fort;
    int32_t step;
  };
  void RunFortCaptureAdvice(CBtlObjFort* fort) override;
  void ShowAdviceOnce(int n) override { Note("once", n, 0); }
  void ShowAdvice(int n, int value) override { Note("advice", n, value); }
  void ShowAdviceOrders() override { Note("orders", 0, 0); }
  void ShowAdviceSelection() override { Note("selection", 0, 0); }
  void ShowAdviceFirstContact(FieldPos at) override { Note("first_contact", at.x, at.y); }
  void ShowAdviceUnitTarget(CUnitFormation* unit) override;
  void ShowClosingAdvice(int side) override { Note("closing", side, 0); }
  std::vector<Call> calls;

  // The other advice calls: a name and two values each.
  struct Other {
    std::string name;
    int32_t a;
    int32_t b;
  };
  std::vector<Other> others;

 private:
  void Note(const char* name, int32_t a, int32_t b) { others.push_back({name, a, b}); }
};

// A presentation slot that records looks and counts every other action.
class RecordingHooks final : public BattleHooks {
 public:
  int PlayEffect(const IBtlFocusableObj*, int kind, FieldPos, int, int) override {
    effects.push_back(kind);
    return 1;
  }
  int PlayPositionalSound(const IBtlFocusableObj*, int id, FieldPos, bool) override {
    // Positional and plain sounds share one list, so their relative order shows but not which call
    // made them.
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
  // Reports success without leaving an entry.
  int StopLoopingSounds(const IBtlFocusableObj*) override { return 1; }
  void ShowDamage(const IBtlFocusableObj*, int32_t amount) override { damage.push_back(amount); }
  void SetPauseMarkerShown(int shown) override { pause_marker.push_back(shown); }

  struct Look {
    // Held as a bare pointer: compare it freely, but follow it only while the object lives.
    const IBtlFocusableObj* obj;
    int look;
  };
  std::vector<int> effects;
  std::vector<int> sounds;
  std::vector<Look> looks;
  std::vector<int> popups;
  std::vector<int32_t> damage;
  std::vector<int> pause_marker;
  // Side first, then the change in rows.
  std::vector<std::pair<int, int>> rows;
  int markers = 0;
};

}  // namespace battle::test
