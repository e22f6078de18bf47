// The commands a call issued, read from the world's two command stores.
#pragma once

#include <cstdint>
#include <vector>

#include "battle/commands.h"
#include "battle/world.h"

namespace battle::test {

// The commands a call issued: the entries written to the two stores since
// the mark, each with the store it went to.
struct IssuedCommand {
  BtlCommand command;
  int32_t immediate = 0;
};
class IssuedSince {
 public:
  explicit IssuedSince(BattleWorld* world) : world_(world) { Mark(); }
  void Mark() {
    for (int side = 0; side < 2; ++side) {
      delayed_[side] = world_->delayed_commands().m_write[side];
      immediate_[side] = world_->immediate_commands().m_write[side];
    }
  }
  std::vector<IssuedCommand> Commands() const {
    std::vector<IssuedCommand> out;
    for (int side = 0; side < 2; ++side) {
      const BtlCommandStore& d = world_->delayed_commands();
      for (int32_t i = delayed_[side]; i < d.m_write[side]; ++i) out.push_back({d.m_ring[side][i], 0});
      const BtlCommandStore& m = world_->immediate_commands();
      for (int32_t i = immediate_[side]; i < m.m_write[side]; ++i) out.push_back({m.m_ring[side][i], 1});
    }
    return out;
  }

 private:
  BattleWorld* world_;
  int32_t delayed_[2] = {};
  int32_t immediate_[2] = {};
};

}  // namespace battle::test
