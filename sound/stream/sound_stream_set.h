// A stream set: a stream-set header ("_LVH", "0000", total size, header
// size, reserved, track count, then one start offset per track) kept with
// the stream file its tracks live in. In the memory form the whole file is
// the header block and the stream file reads it; in the file form only the
// header is kept and the stream file is a separate file. The set lives while
// anybody holds it or the sound library holds its file.
#pragma once

#include <cstdint>

#include "foundation/hvgl/resource.h"
#include "sound/stream/sound_stream_file.h"

namespace hvsl {

class CSoundDevice;

inline constexpr uint32_t kStreamSetFixedBytes = 24;
// The smallest header with a track: the fixed part and one offset.
inline constexpr uint32_t kStreamSetMinimumBytes = 28;

class CSoundStreamset final : public hvgl::CSafeResource {
 public:
  // The embedded stream file: the sound library's first reference on it
  // holds the set, its last lets the set go.
  class CMySoundStreamFile final : public CSoundStreamFile {
   public:
    explicit CMySoundStreamFile(CSoundStreamset* owner) : owner_(owner) {}
    void OnFirstReference() override { hvgl::AddResourceRef(owner_); }
    void OnLastRelease() override { hvgl::ReleaseResource(owner_); }

   private:
    CSoundStreamset* owner_;
  };

  // Closes the file and gives the whole block back to the device's allocator.
  void Destroy() override;

  CSoundStreamFile* file() { return &file_; }
  const uint8_t* header() const { return header_; }
  uint32_t track_count() const;
  // Where track t begins in the stream file; 0 for a track it does not have.
  uint32_t TrackOffset(uint32_t track) const;

 private:
  friend class CSoundDevice;
  CSoundStreamset(CSoundDevice* device, uint8_t* header) : device_(device), header_(header), file_(this) {}
  ~CSoundStreamset() override;

  CSoundDevice* device_;
  uint8_t* header_;
  CMySoundStreamFile file_;
};

}  // namespace hvsl
