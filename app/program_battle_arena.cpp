#include "app/program_battle_arena.h"

#include "foundation/err_log.h"
#include "foundation/hvgl/memory_pools.h"
#include "platform/memory.h"

namespace {

constexpr hvgl::AllocTag kGameTag{hvgl::kAllocCategoryGame, 0, 0};
constexpr int kArenaSize = static_cast<int>(battle::kBattleArenaSize);

}  // namespace

ProgramBattleArena::~ProgramBattleArena() { Release(); }

hvgl::IMemoryAllocator* ProgramBattleArena::Attach() {
  Release();
  void* buffer = g_memory_pool8.Alloc(kArenaSize, &kGameTag);
  if (buffer == nullptr || !heap_.Initialize(buffer, kArenaSize, 4, 4, 16)) {
    if (buffer != nullptr) g_memory_pool8.Free(buffer);
    g_err_log.Write("battle arena could not be allocated\n");
    return nullptr;
  }
  // A battle writes its pictures whole: large pages where offered, for the
  // arena's pages only (the rest of the program's block keeps small ones).
  platform::AdviseLargePages(buffer, static_cast<std::size_t>(kArenaSize));
  buffer_ = buffer;
  return &heap_;
}

void ProgramBattleArena::Release() {
  if (buffer_ == nullptr) return;
  heap_.Detach();
  // The pool keeps its block, but the pages a battle wrote go back to the
  // system: the next battle finds them zero, and an idle program does not
  // carry the last battle's memory.
  platform::ClearMemory(buffer_, static_cast<std::size_t>(kArenaSize));
  g_memory_pool8.Free(buffer_);
  buffer_ = nullptr;
}
