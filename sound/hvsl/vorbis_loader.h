// Stream loaders: 16-bit PCM on demand from a compressed stream in a stream
// file. The Vorbis loader reads Ogg Vorbis, plain (with a "LOOP=" comment
// for its loop point) or behind the 32-byte HWVS header.
#pragma once

#include <cstdint>

#include "platform/audio/audio_records.h"
#include "sound/hvsl/str_file.h"

namespace hvsl {

using platform::audio::HRESULT;

// The HWVS header, little-endian, in front of the (partly masked) Ogg data.
#pragma pack(push, 1)
struct HwvsHeader {
  char magic[4];  // "HWVS"
  uint32_t dataSize;
  uint32_t loopStart;  // sample frames
  uint32_t channelMask;
  uint32_t flags;  // bit 0: no loop
  uint8_t reserved[12];
};
#pragma pack(pop)
static_assert(sizeof(HwvsHeader) == 32);

struct HvslStreamInfo {
  uint16_t formatKind = 0;
  uint8_t channels = 0;
  uint8_t marker = 0;  // 0xFF when open
  uint32_t sampleRate = 0;
  uint32_t sampleCount = 0;
  uint32_t loopStart = 0;
  uint32_t lastSample = 0;
};
static_assert(sizeof(HvslStreamInfo) == 20);

class CHvslStrLoader {
 public:
  virtual HRESULT Open(CHvslStrFile* file, uint32_t offset) = 0;
  virtual HRESULT Close() = 0;
  // *bytes in: room; out: bytes delivered (0 at the end of the data).
  virtual HRESULT Read(void* buffer, uint32_t* bytes) = 0;
  virtual HRESULT Seek(uint32_t frame) = 0;
  virtual void CopyFormat(platform::audio::WAVEFORMATEXTENSIBLE* out) = 0;
  virtual const platform::audio::WAVEFORMATEXTENSIBLE* GetFormat() = 0;
  virtual uint32_t GetDataSize() = 0;
  virtual uint32_t GetLoopSize() = 0;
  virtual uint32_t GetBlockAlign() = 0;
  virtual uint32_t GetSampleCount() = 0;
  virtual uint32_t GetLoopStart() = 0;
  virtual uint32_t GetInfo(HvslStreamInfo* out) = 0;
  virtual ~CHvslStrLoader() = default;
};

class CHvslVorbisStrLoader : public CHvslStrLoader {
 public:
  CHvslVorbisStrLoader();
  ~CHvslVorbisStrLoader() override;
  CHvslVorbisStrLoader(const CHvslVorbisStrLoader&) = delete;
  CHvslVorbisStrLoader& operator=(const CHvslVorbisStrLoader&) = delete;

  HRESULT Open(CHvslStrFile* file, uint32_t offset) override;
  HRESULT Close() override;
  HRESULT Read(void* buffer, uint32_t* bytes) override;
  HRESULT Seek(uint32_t frame) override;
  void CopyFormat(platform::audio::WAVEFORMATEXTENSIBLE* out) override;
  const platform::audio::WAVEFORMATEXTENSIBLE* GetFormat() override { return &format_; }
  uint32_t GetDataSize() override;
  uint32_t GetLoopSize() override;
  uint32_t GetBlockAlign() override;
  uint32_t GetSampleCount() override { return sample_count_; }
  uint32_t GetLoopStart() override { return loop_start_; }
  uint32_t GetInfo(HvslStreamInfo* out) override;

  // vorbisfile's callbacks, over the stream file.
  static size_t ReadCallback(void* buffer, size_t size, size_t count, void* self);
  static int SeekCallback(void* self, int64_t offset, int whence);
  static int CloseCallback(void* self);
  static long TellCallback(void* self);

  bool scrambled() const { return scrambled_; }

 private:
  struct Decoder;
  void ClearDecoder();

  CHvslStrFile* file_ = nullptr;
  uint32_t data_size_ = 0;
  uint32_t data_offset_ = 0;
  uint32_t position_ = 0;
  Decoder* decoder_ = nullptr;  // vorbisfile's state, kept out of this header
  bool decoder_open_ = false;
  bool scrambled_ = false;
  bool no_loop_ = false;
  platform::audio::WAVEFORMATEXTENSIBLE format_{};
  uint32_t sample_count_ = 0;
  uint32_t loop_start_ = 0;
  // A frame decoded for a read smaller than a frame, and what of it is left.
  uint8_t carry_[512] = {};  // up to 255 channels
  uint32_t carry_pos_ = 0;
  uint32_t carry_len_ = 0;
};

}  // namespace hvsl
