/*
 * Holds one global context, made of the running flow and a stack of help ids, and answers queries
 * from it. A run installs its flow through ScopedSelectionFlow, which remembers the flow it
 * replaces, so runs can nest. Queries fetch the flow through Running() at each call and fall back
 * to a fixed default when it is null. Per-level queries go through LevelSlot.
 */
#include "ui/lists/selection_flow.h"

#include <cstring>

#include "foundation/sjis_string.h"
#include "ui/lists/columns/list_column.h"

namespace {

// Being constexpr, this lets g_selection_context be constinit, so the context is ready before any
// dynamic initializer runs.
constexpr SelectionContext MakeInitialContext() {
  SelectionContext c{};
  c.m_flow = nullptr;
  c.m_help_count = 0;
  for (int32_t& id : c.m_help_ids) id = -1;
  c.m_remembered_page = 0;
  return c;
}

SelectionFlow* Running() { return g_selection_context.m_flow; }

// The current level's slot of a per-level array.
int32_t LevelSlot(const SelectionFlow& flow) {
  // Slot 0 is never picked: depths 0 and 256 both give 1, while 1 to 255 give themselves.
  return flow.m_depth < 1 || flow.m_depth >= kSelectionLevels ? 1 : flow.m_depth;
}

}  // namespace

constinit SelectionContext g_selection_context = MakeInitialContext();

// Has to run before PreselectItem, SetCaption or any direct setting of a field, since it wipes the
// whole struct.
void SelectionFlow::Init() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  for (int32_t& kind : m_kind) kind = -1;
  m_pending_kind = -1;
  m_command = -1;
  m_extra_button = -1;
  m_cost_mode = -1;
  m_list_width = kDefaultSelectionWidth;
  m_backdrop_id = kDefaultSelectionBackdrop;
}

// RunSelectionFlow clears the level values unless m_keep_values is set, then resets that flag, so
// a preselection serves one run. Without a match level 1 stays at 0, the same as for a match in
// the first entry.
void SelectionFlow::PreselectItem(int32_t count, const CObject* item, const ListEntry* entries) {
  m_keep_values = 1;
  for (int32_t& value : m_level_value) value = 0;
  if (entries == nullptr) return;
  for (int32_t i = 0; i < count; ++i) {
    if (entries[i].item == item) {
      m_level_value[1] = i;
      return;
    }
  }
}

void SelectionFlow::SetCaption(const char* text) {
  // Emptied before the copy so that null leaves an empty caption; text must therefore not point at
  // m_caption itself.
  m_caption[0] = '\0';
  if (text != nullptr) CopySjisStringBounded(text, m_caption, nullptr, kSelectionCaptionSize - 1);
}

// previous_ is read in the initializer list, before the body overwrites the pointer. Nested scopes
// must end in reverse order, or a flow that has ended could be put back.
ScopedSelectionFlow::ScopedSelectionFlow(SelectionFlow* flow) : previous_(g_selection_context.m_flow) {
  g_selection_context.m_flow = flow;
}

ScopedSelectionFlow::~ScopedSelectionFlow() { g_selection_context.m_flow = previous_; }

void PushHelpId(int32_t id) {
  SelectionContext& c = g_selection_context;
  if (c.m_help_count < 0 || c.m_help_count >= kHelpIdCapacity) return;
  c.m_help_ids[c.m_help_count++] = id;
}

void RemoveHelpId(int32_t id) {
  SelectionContext& c = g_selection_context;
  for (int32_t i = c.m_help_count - 1; i >= 0; --i) {
    if (c.m_help_ids[i] != id) continue;
    // With ids 30, 29, 30, 28, removing 30 stops at index 2 and moves 28 down, leaving 30, 29, 28
    // and -1 in the freed slot.
    for (int32_t j = i; j + 1 < c.m_help_count; ++j) c.m_help_ids[j] = c.m_help_ids[j + 1];
    c.m_help_ids[--c.m_help_count] = -1;
    return;
  }
}

int32_t GetTopHelpId() {
  const SelectionContext& c = g_selection_context;
  return c.m_help_count > 0 ? c.m_help_ids[c.m_help_count - 1] : -1;
}

int32_t GetHelpIdOfKind(int32_t kind) {
  struct KindHelp {
    int32_t kind;
    int32_t help;
  };
  static constexpr KindHelp kMap[] = {{28, 30}, {35, 29}, {43, 28}, {52, 34}, {58, 36},
                                      {61, 32}, {78, 31}, {81, 33}, {92, 35}};
  for (const KindHelp& k : kMap) {
    if (k.kind == kind) return k.help;
  }
  return -1;
}

void PushHelpIdOfKind(int32_t push, int32_t kind) {
  const int32_t id = GetHelpIdOfKind(kind);
  if (id < 0) return;
  if (push != 0) {
    PushHelpId(id);
  } else {
    RemoveHelpId(id);
  }
}

int32_t GetSelectionKind(const SelectionFlow& flow) { return flow.m_kind[LevelSlot(flow)]; }

int32_t SetSelectionCommand(int32_t code) {
  SelectionFlow* flow = Running();
  if (flow == nullptr) return 0;
  // RunSelectionFlow sets this to -1 before a dialog and reads it afterwards, so the last code
  // stored before the dialog returns is acted on.
  flow->m_command = code;
  return 1;
}

int32_t GetSelectionDepth() { return Running() != nullptr ? Running()->m_depth : 0; }
int32_t IsSelectionOverlayMode() { return Running() != nullptr ? Running()->m_overlay : 0; }

int32_t IsSelectionMarkedKind() {
  const SelectionFlow* flow = Running();
  if (flow == nullptr || flow->m_mark_kinds == 0) return 0;
  const int32_t kind = GetSelectionKind(*flow);
  return kind == 28 || kind == 35 || kind == 43 ? 1 : 0;
}

int32_t GetSelectionExtraButton() { return Running() != nullptr ? Running()->m_extra_button : -1; }
int32_t GetSelectionKindOrNone() { return Running() != nullptr ? GetSelectionKind(*Running()) : -1; }

int32_t GetSelectionLevelValue() {
  const SelectionFlow* flow = Running();
  return flow != nullptr ? flow->m_level_value[LevelSlot(*flow)] : 0;
}

// RunSelectionFlow clears these values only as it starts, so a level shown again finds the row
// stored here.
void SetSelectionLevelValue(int32_t row) {
  SelectionFlow* flow = Running();
  if (flow != nullptr) flow->m_level_value[LevelSlot(*flow)] = row;
}

SelectionEnableFn GetSelectionOkEnableFn() { return Running() != nullptr ? Running()->m_ok_enable_fn : nullptr; }
SelectionEnableFn GetSelectionCancelEnableFn() {
  return Running() != nullptr ? Running()->m_cancel_enable_fn : nullptr;
}
SelectionEnableFn GetSelectionExtraEnableFn() { return Running() != nullptr ? Running()->m_extra_enable_fn : nullptr; }
int32_t GetSelectionButtonFlag() { return Running() != nullptr ? Running()->m_button_flag : 0; }
int32_t IsSelectionSelectAllHidden() { return Running() != nullptr ? Running()->m_no_select_all : 0; }
int32_t IsOverlayPlateHidden() { return Running() != nullptr ? Running()->m_hide_overlay_plate : 0; }
int32_t GetSelectionBackdropId() { return Running() != nullptr ? Running()->m_backdrop_id : kDefaultSelectionBackdrop; }
// The pointer leads into the flow itself and must not be kept past the flow's life.
const char* GetSelectionCaption() { return Running() != nullptr ? Running()->m_caption : ""; }
int32_t IsSelectionPageRestore() { return Running() != nullptr ? Running()->m_restore_page : 0; }
int32_t GetSelectionCostMode() { return Running() != nullptr ? Running()->m_cost_mode : -1; }
int32_t GetSelectionPresetCost() { return Running() != nullptr ? Running()->m_preset_cost : 0; }
int32_t GetSelectionCostLimit() { return Running() != nullptr ? Running()->m_cost_limit : 0; }
int32_t GetSelectionWidth() { return Running() != nullptr ? Running()->m_list_width : kDefaultSelectionWidth; }
