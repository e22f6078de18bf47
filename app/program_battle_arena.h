// The program's battle arena: a buffer of the battle arena's size taken from
// the battle pool (pool 8) when a battle opens and given back when it
// closes, so an idle program holds none of it.
#pragma once

#include "battle/world.h"
#include "foundation/hvgl/memory_allocator.h"

class ProgramBattleArena final : public battle::BattleArena {
 public:
  ProgramBattleArena() = default;
  ~ProgramBattleArena() override;

  // A fresh heap over a new buffer from pool 8 (one attached before is
  // released first); null, with a log line, when the pool cannot give it.
  hvgl::IMemoryAllocator* Attach() override;
  // Detaches the heap, hands the pages the battle touched back to the
  // system and returns the buffer to pool 8.
  void Release() override;

  bool attached() const { return buffer_ != nullptr; }

 private:
  hvgl::CMemoryAllocator heap_;
  void* buffer_ = nullptr;
};
