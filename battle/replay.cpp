/*
 * Turns a finished battle into a fixed-size replay image, saves it, and parses such an image back.
 * BuildReplayBytes lays out the setup, four command rings and final step at the offsets from the
 * header; WriteReplayFile puts that image on disk through a temporary file. ReadReplayFile reads
 * the same offsets, so the writer and the reader must change together.
 */
#include "battle/replay.h"

#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "battle/byte_codec.h"
#include "battle/world.h"
#include "foundation/err_log.h"
#include "foundation/file.h"
#include "foundation/user_paths.h"
#include "platform/replace_file.h"

namespace battle {

// The buffer starts zeroed, so whatever is not written below reads back as 0. A world without a
// setup gets an initialised empty one, which keeps the size constant.
std::vector<uint8_t> BuildReplayBytes(BattleWorld& world) {
  std::vector<uint8_t> bytes(kReplayBytes, 0);
  BtlSetup empty;
  empty.Init();
  WriteBtlSetup(world.setup != nullptr ? *world.setup : empty, bytes.data(), bytes.size());
  BtlCommandStore* stores[2] = {&world.delayed_commands(), &world.immediate_commands()};
  for (int store = 0; store < 2; ++store) {
    for (int side = 0; side < 2; ++side) {
      // Rings are numbered store * 2 + side. With a 20792-byte setup and 163840-byte rings,
      // immediate side 0 is ring 2 and starts at 20792 + 2 * 163844 = 348480.
      const std::size_t at = ReplayRingOffset(store * 2 + side);
      ByteWriter w(bytes.data() + at, 4 + kReplayRingBytes);
      const BtlCommandStore& s = *stores[store];
      w.I32(s.m_write[side]);
      // The write index is stored even without a ring; the ring's bytes then stay 0.
      if (s.m_ring[side] == nullptr) continue;
      for (int i = 0; i < kCommandRingSize; ++i) {
        WriteBtlCommand(s.m_ring[side][i], bytes.data() + at + 4 + static_cast<std::size_t>(i) * kBtlCommandBytes);
      }
    }
  }
  ByteWriter w(bytes.data() + kReplayStepOffset, 4);
  w.I32(world.state().m_step);
  return bytes;
}

int WriteReplayFile(BattleWorld& world, int number) {
  char name[32];
  std::snprintf(name, sizeof(name), "Replay%d.OVX", number);
  const std::string path =
      world.replay_folder.empty() ? std::string(GetSaveDataPath(name)) : world.replay_folder + "/" + name;
  const std::string temp = path + ".tmp";
  const std::vector<uint8_t> bytes = BuildReplayBytes(world);
  int error = 0;
  {
    CFile file;
    if (file.OpenWrite(temp.c_str(), 0, FILE_LOC_DATA) == 0) {
      error = -1;
    } else {
      // The blocks of the layout, each write checked.
      std::size_t at = 0;
      // These sizes must add up to kReplayBytes in layout order, because `at` advances through the
      // image by them alone.
      const std::size_t blocks[] = {kBtlSetupBytes,   4, kReplayRingBytes, 4, kReplayRingBytes, 4,
                                    kReplayRingBytes, 4, kReplayRingBytes, 4};
      for (std::size_t n : blocks) {
        uint32_t done = 0;
        if (file.Write(bytes.data() + at, static_cast<uint32_t>(n), &done) == 0 || done != n) {
          error = -2;
          break;
        }
        at += n;
      }
      // A failed close counts as a failed write, but does not replace an earlier error code.
      // Closing comes before the rename below, so the complete temporary file is what takes the
      // old one's place.
      if (file.Close() == 0 && error == 0) error = -3;
    }
  }
  if (error == 0) error = platform::ReplaceFile(temp.c_str(), path.c_str());
  if (error != 0) {
    platform::RemoveFile(temp.c_str());
    char line[600];
    std::snprintf(line, sizeof(line), "failed(err [%d]) to write %s\n", error, path.c_str());
    g_err_log.Write(line);
    return 0;
  }
  return 1;
}

bool ReadReplayFile(const uint8_t* bytes, std::size_t size, ReplayData* out) {
  if (bytes == nullptr || out == nullptr || size != kReplayBytes) return false;
  BtlSetup setup;
  if (!ReadBtlSetup(bytes, kBtlSetupBytes, &setup)) return false;
  int32_t write_index[2][2];
  for (int store = 0; store < 2; ++store) {
    for (int side = 0; side < 2; ++side) {
      ByteReader r(bytes + ReplayRingOffset(store * 2 + side), 4);
      const int32_t write = r.I32();
      // The index must address a ring entry: 0 to 8191 pass, 8192 is refused. All four are checked
      // before *out is touched.
      if (write < 0 || write >= kCommandRingSize) return false;
      write_index[store][side] = write;
    }
  }
  // Nothing is refused from here on: *out is written in place, its rings
  // keeping the storage of a read before (a reader of many replays neither
  // allocates nor clears four rings for each).
  out->setup = setup;
  for (int store = 0; store < 2; ++store) {
    for (int side = 0; side < 2; ++side) {
      const std::size_t at = ReplayRingOffset(store * 2 + side);
      out->write_index[store][side] = write_index[store][side];
      std::vector<BtlCommand>& ring = out->rings[store][side];
      // After the first read the size already matches, so this neither allocates nor clears.
      ring.resize(kCommandRingSize);
      if constexpr (std::endian::native == std::endian::little) {
        // The record's five little-endian words are the command's members
        // in order: a little-endian host copies the ring whole.
        static_assert(std::is_trivially_copyable_v<BtlCommand> && offsetof(BtlCommand, m_tick) == 4 &&
                      offsetof(BtlCommand, m_param) == 8);
        std::memcpy(ring.data(), bytes + at + 4, static_cast<std::size_t>(kCommandRingSize) * kBtlCommandBytes);
      } else {
        for (int i = 0; i < kCommandRingSize; ++i)
          ring[static_cast<std::size_t>(i)] =
              ReadBtlCommand(bytes + at + 4 + static_cast<std::size_t>(i) * kBtlCommandBytes);
      }
    }
  }
  ByteReader r(bytes + kReplayStepOffset, 4);
  out->final_step = r.I32();
  return true;
}

}  // namespace battle
