// The selection flow: a screen that asks the player to pick records fills
// a SelectionFlow and runs it (ui/lists/selection_runner.h). While it runs,
// g_selection_context points to it and the queries below answer from it;
// without a running flow they answer their defaults (noted per query).
// The same context keeps the stack of help ids that dialogs push while
// they are open; the stack works with or without a flow.
//
// Window's thread only.
#pragma once

#include <cstdint>

class CListBox;
class CObject;
struct ListEntry;

namespace hvgl {
class IMemoryAllocator;
}

// Whether a list box's button may be clicked now; null: always.
using SelectionEnableFn = int (*)(CListBox* list);

// Commands a list leaves for the running flow.
inline constexpr int32_t kSelectionEndWithResult = 0;
inline constexpr int32_t kSelectionEndWithoutResult = 1;
inline constexpr int32_t kSelectionPush = 2;
inline constexpr int32_t kSelectionBack = 3;
inline constexpr int32_t kSelectionShowAgain = 4;
inline constexpr int32_t kSelectionSwitchAction = 5;
inline constexpr int32_t kSelectionOtherAction = 6;
inline constexpr int32_t kSelectionUncheckChosen = 7;
inline constexpr int32_t kSelectionDetailsShown = 8;
inline constexpr int32_t kSelectionEndWithExtra = 9;

// The backdrop picture of a list outside a flow.
inline constexpr int32_t kDefaultSelectionBackdrop = 300;
inline constexpr int32_t kDefaultSelectionWidth = 300;

inline constexpr int kSelectionLevels = 256;  // levels 1..255; slot 0 unused
inline constexpr int kHelpIdCapacity = 32;
inline constexpr int kSelectionCaptionSize = 128;

// One run of selection lists, owned by the caller (usually on its stack).
// Per-level arrays: slot d belongs to level d.
struct SelectionFlow {
  hvgl::IMemoryAllocator* m_allocator;
  int32_t m_kind[kSelectionLevels];
  CObject* m_chosen_item[kSelectionLevels];
  int32_t m_chosen_index[kSelectionLevels];
  int32_t m_level_page[kSelectionLevels];
  int32_t m_shown[kSelectionLevels];
  int32_t m_level_value[kSelectionLevels];
  int32_t m_pending_kind;
  int32_t m_depth;
  // 0 and 3 show the level's list, 4 the details of the chosen row; 1 and
  // 2 end the flow, and the caller reads them (1: the switch button).
  int32_t m_action;
  int32_t m_command;
  int32_t m_prev_action;
  int32_t m_mark_kinds;
  int32_t m_overlay;
  int32_t m_button_flag;
  int32_t m_no_select_all;
  int32_t m_push_help;
  int32_t m_record_mode;
  int32_t m_keep_values;
  int32_t m_plan_alt;
  int32_t m_saved_progress;
  int32_t m_copy_back_by_position;
  int32_t m_restore_page;
  int32_t m_extra_button;
  int32_t m_list_width;
  int32_t m_cost_mode;
  int32_t m_preset_cost;
  int32_t m_cost_limit;
  char m_caption[kSelectionCaptionSize];
  SelectionEnableFn m_ok_enable_fn;
  SelectionEnableFn m_cancel_enable_fn;
  SelectionEnableFn m_extra_enable_fn;
  int32_t m_hide_overlay_plate;
  int32_t m_backdrop_id;

  // Every field cleared, then: kinds -1, no pending kind or command, extra
  // button -1, cost mode -1, width 300, backdrop 300.
  void Init();
  // Keeps the level values over the start of the run, clears them, and
  // stores the index of the first of `count` entries holding `item` as
  // level 1's value (nothing when none does). Checks nothing.
  void PreselectItem(int32_t count, const CObject* item, const ListEntry* entries);
  // At most 127 bytes, never half a double-byte character; null is "".
  void SetCaption(const char* text);
};

struct SelectionContext {
  SelectionFlow* m_flow;
  int32_t m_help_count;
  int32_t m_help_ids[kHelpIdCapacity];
  int32_t m_remembered_page;
};

extern constinit SelectionContext g_selection_context;

// Installs a flow as the running one for its lifetime and puts the one it
// replaced back at the end. Null installs "no flow".
class ScopedSelectionFlow {
 public:
  explicit ScopedSelectionFlow(SelectionFlow* flow);
  ~ScopedSelectionFlow();
  ScopedSelectionFlow(const ScopedSelectionFlow&) = delete;
  ScopedSelectionFlow& operator=(const ScopedSelectionFlow&) = delete;

 private:
  SelectionFlow* previous_;
};

// Help ids: a 33rd push is ignored; removing takes the topmost occurrence
// and closes the gap (an id not held changes nothing); -1 when empty.
void PushHelpId(int32_t id);
void RemoveHelpId(int32_t id);
int32_t GetTopHelpId();
// The help id of a selection kind, -1 when it has none.
int32_t GetHelpIdOfKind(int32_t kind);
// push 1 pushes the kind's help id, 0 removes it; nothing for a kind
// without one.
void PushHelpIdOfKind(int32_t push, int32_t kind);

// The kind of the flow's current level: m_kind[m_depth], or m_kind[1]
// below level 1.
int32_t GetSelectionKind(const SelectionFlow& flow);

// Queries on the running flow; the default without one in brackets.
int32_t SetSelectionCommand(int32_t code);  // stores it, 1 [0, nothing stored]
int32_t GetSelectionDepth();                // [0]
int32_t IsSelectionOverlayMode();           // [0]
int32_t IsSelectionMarkedKind();            // marks flag and kind 28, 35 or 43 [0]
int32_t GetSelectionExtraButton();          // -1 none, else the kind [-1]
int32_t GetSelectionKindOrNone();           // [-1]
int32_t GetSelectionLevelValue();           // the level's start row [0]
void SetSelectionLevelValue(int32_t row);   // [nothing]
SelectionEnableFn GetSelectionOkEnableFn();
SelectionEnableFn GetSelectionCancelEnableFn();
SelectionEnableFn GetSelectionExtraEnableFn();
int32_t GetSelectionButtonFlag();      // the switch button is offered [0]
int32_t IsSelectionSelectAllHidden();  // [0]
int32_t IsOverlayPlateHidden();        // [0]
int32_t GetSelectionBackdropId();      // raw picture of the backdrop [300]
const char* GetSelectionCaption();     // never null [""]
int32_t IsSelectionPageRestore();      // [0]
int32_t GetSelectionCostMode();        // -1 no cost panel [-1]
int32_t GetSelectionPresetCost();      // [0]
int32_t GetSelectionCostLimit();       // [0]
int32_t GetSelectionWidth();           // [300]
