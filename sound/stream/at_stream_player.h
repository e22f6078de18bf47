// The music player of the game: plays one stream set's track through a
// stream player, with player volume, sound volume, pitch and loop count,
// and the section the music should move to.
//
// Adaptive files (an "ATSP" or "ATSL" header at the track's start) are not
// yet present: such a file is refused and stays silent (state 1), and the
// refusal is logged once as "not yet present: adaptive music". A file with
// neither magic plays as one ordinary stream.
#pragma once

#include <cstdint>

#include "foundation/hvgl/resource.h"
#include "sound/hvsl/stream_player.h"

namespace hvgl {

class CSoundDevice;
class CSoundStreamset;
class CSoundStreamPlayer;

class CSoundATStreamPlayer final : public CSafeResource {
 public:
  enum State : uint32_t { kClosed = 0, kRefused = 1, kPlaying = 0x1, kStarting = 0x2 };

  void Destroy() override;

  // Starts `track` of the set (the set gains a reference while it plays).
  // A request while music plays stops it at once first.
  bool Play(CSoundStreamset* set, uint32_t track, const hvsl::HvslStreamPlayParams& params, int section);
  // False for a fade above 30000 ms.
  bool Stop(uint32_t fade_ms);
  bool SetVolume(float volume, uint32_t fade_ms);
  bool SetPlayerVolume(float volume, uint32_t fade_ms);
  bool SetPitch(float pitch, uint32_t fade_ms);
  bool SetLoopCount(int32_t count);
  // Bits 0x1 playing, 0x2 about to play; 0 silent.
  uint32_t GetStatus();
  // Stores the section asked for; true while the player exists.
  bool SetSection(int section);
  int section() const { return section_; }
  bool SetLookAhead(uint32_t ms);
  uint32_t look_ahead() const { return look_ahead_; }
  // 1 after an adaptive file was refused, else 0.
  uint32_t refused() const { return refused_; }

 private:
  friend CSoundATStreamPlayer* CreateATStreamPlayer(CSoundDevice* device, uint32_t header_bytes, int streams,
                                                    uint32_t first_ring, uint32_t ring, int priority);
  CSoundATStreamPlayer(CSoundDevice* device, CSoundStreamPlayer* player) : device_(device), player_(player) {}
  void DropSet();

  CSoundDevice* device_;
  CSoundStreamPlayer* player_;
  CSoundStreamset* set_ = nullptr;
  int section_ = 0;
  uint32_t look_ahead_ = 1000;
  uint32_t refused_ = 0;
};

// The stream player wrapper: the spooler ring, the wrapper and the
// player's work memory in one block.
class CSoundStreamPlayer final : public CResource {
 public:
  void Destroy() override;
  hvsl::CHvslStreamPlayer* player() const { return player_; }

 private:
  friend class CSoundDevice;
  friend CSoundStreamPlayer* CreateSoundStreamPlayer(CSoundDevice* device);
  CSoundStreamPlayer(CSoundDevice* device, void* block) : device_(device), block_(block) {}
  CSoundDevice* device_;
  hvsl::CHvslStreamPlayer* player_ = nullptr;
  void* block_;
};

// A stream player with the device's current ring size (count 1), or null.
CSoundStreamPlayer* CreateSoundStreamPlayer(CSoundDevice* device);

// The music player (count 1), or null. Stream count 2..4.
CSoundATStreamPlayer* CreateATStreamPlayer(CSoundDevice* device, uint32_t header_bytes, int streams,
                                           uint32_t first_ring, uint32_t ring, int priority);

}  // namespace hvgl
