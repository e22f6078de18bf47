/*
 * Streams Ogg Vorbis audio from a window of a file as 16-bit PCM. Open recognises a wrapped stream
 * (HWVS) or a bare Ogg stream, sets the window and opens vorbisfile, which pulls its bytes through
 * the callbacks; these share position_, counted from the window's start, and unmask wrapped data
 * on the way. Read and Seek then work in decoded PCM, with carry_ keeping the rest of a split
 * frame between reads. A successful Open must come first, and decoder_open_ guards this.
 */
#include "sound/hvsl/vorbis_loader.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/system_alloc.h"
#include "sound/hvsl/hwvs_mask.h"

namespace hvsl {

namespace audio = platform::audio;

struct CHvslVorbisStrLoader::Decoder {
  OggVorbis_File vf;
};

// A failed allocation is not reported here; Open fails when decoder_ is null.
CHvslVorbisStrLoader::CHvslVorbisStrLoader() {
  void* block = hvgl::SystemAlloc(sizeof(Decoder));
  if (block != nullptr) {
    decoder_ = new (block) Decoder();
    std::memset(&decoder_->vf, 0, sizeof decoder_->vf);
  }
}

CHvslVorbisStrLoader::~CHvslVorbisStrLoader() {
  Close();
  hvgl::SystemFree(decoder_);
}

// Leaves the file reference alone, so a failed Open can keep file_ held until the next Open, Close
// or destruction.
void CHvslVorbisStrLoader::ClearDecoder() {
  if (decoder_open_) ov_clear(&decoder_->vf);
  decoder_open_ = false;
  if (decoder_ != nullptr) std::memset(&decoder_->vf, 0, sizeof decoder_->vf);
}

HRESULT CHvslVorbisStrLoader::Close() {
  ClearDecoder();
  if (file_ != nullptr) {
    file_->Release();
    file_ = nullptr;
  }
  data_size_ = data_offset_ = position_ = 0;
  scrambled_ = no_loop_ = false;
  format_ = {};
  sample_count_ = loop_start_ = 0;
  carry_pos_ = carry_len_ = 0;
  return 0;
}

// vorbisfile asks for items of size 1, so the byte count returned is also the item count. Requests
// are cut at the window's end: with 1000 bytes and position_ 900, a request for 200 gives 100.
size_t CHvslVorbisStrLoader::ReadCallback(void* buffer, size_t size, size_t count, void* self) {
  auto* l = static_cast<CHvslVorbisStrLoader*>(self);
  if (l->file_ == nullptr) {
    errno = EBADF;
    return 0;
  }
  if (l->position_ >= l->data_size_) {
    errno = 0;
    return 0;
  }
  uint64_t n = uint64_t{size} * count;
  if (n > l->data_size_ - l->position_) n = l->data_size_ - l->position_;
  if (l->file_->Read(buffer, static_cast<uint32_t>(n), uint64_t{l->data_offset_} + l->position_) != 0) {
    errno = EINVAL;
    return 0;
  }
  // The mask depends on the position in the window, so it has to be applied before position_ moves
  // on.
  if (l->scrambled_) ApplyHwvsMask(static_cast<uint8_t*>(buffer), n, l->position_);
  l->position_ += static_cast<uint32_t>(n);
  errno = 0;  // vorbisfile takes 0 bytes with errno set as an error
  return static_cast<size_t>(n);
}

// Just moves position_, since ReadCallback passes an absolute offset to the file. The very end is
// a valid target; anything outside the window fails and leaves position_ unchanged.
int CHvslVorbisStrLoader::SeekCallback(void* self, int64_t offset, int whence) {
  auto* l = static_cast<CHvslVorbisStrLoader*>(self);
  if (l->file_ == nullptr) {
    errno = EBADF;
    return -1;
  }
  int64_t result;
  switch (whence) {
    case SEEK_SET:
      result = offset;
      break;
    case SEEK_CUR:
      result = int64_t{l->position_} + offset;
      break;
    case SEEK_END:
      if (offset > 0) {
        errno = EINVAL;
        return -1;
      }
      result = int64_t{l->data_size_} + offset;
      break;
    default:
      errno = EINVAL;
      return -1;
  }
  if (result < 0 || result > int64_t{l->data_size_}) {
    errno = EINVAL;
    return -1;
  }
  l->position_ = static_cast<uint32_t>(result);
  errno = 0;
  return 0;
}

// ov_clear calls this, but the file reference belongs to the loader, and Close releases it.
int CHvslVorbisStrLoader::CloseCallback(void*) {
  errno = 0;
  return 0;
}

long CHvslVorbisStrLoader::TellCallback(void* self) {
  errno = 0;
  return static_cast<long>(static_cast<CHvslVorbisStrLoader*>(self)->position_);
}

HRESULT CHvslVorbisStrLoader::Open(CHvslStrFile* file, uint32_t offset) {
  Close();
  if (file == nullptr || !file->IsOpen() || decoder_ == nullptr) return audio::E_FAIL;
  file_ = file;
  file_->AddRef();

  uint8_t bytes[32];
  const uint64_t size = file->GetSize();
  if (uint64_t{offset} + 32 > size) {
    // Too short for a header; a plain stream still needs its capture pattern.
    if (uint64_t{offset} + 4 > size) return audio::E_FAIL;
    if (file->Read(bytes, 4, offset) != 0) return audio::E_FAIL;
  } else if (file->IsMemory()) {
    const uint8_t* at = file->GetMemory(offset);
    if (at == nullptr) return audio::E_FAIL;
    std::memcpy(bytes, at, 32);
  } else if (file->Read(bytes, 32, offset) != 0) {
    return audio::E_FAIL;
  }
  HwvsHeader header{};
  if (std::memcmp(bytes, "HWVS", 4) == 0) {
    // In the short case just 4 bytes were filled, so the full header size is checked before the
    // rest is used.
    if (uint64_t{offset} + 32 > size) return audio::E_FAIL;
    std::memcpy(&header, bytes, sizeof header);
    if (uint64_t{offset} + 32 + header.dataSize > size) return audio::E_FAIL;
    scrambled_ = true;
    no_loop_ = (header.flags & 1) != 0;
    data_size_ = header.dataSize;
    data_offset_ = offset + 32;
  } else if (std::memcmp(bytes, "OggS", 4) == 0) {
    scrambled_ = false;
    // A bare stream does not loop unless a LOOP comment below gives a start.
    no_loop_ = true;
    if (size < offset) return audio::E_FAIL;
    if (size - offset > 0xFFFFFFFFu) return audio::E_UNEXPECTED;
    data_size_ = static_cast<uint32_t>(size - offset);
    data_offset_ = offset;
  } else {
    return audio::E_FAIL;
  }

  position_ = 0;
  const ov_callbacks callbacks{ReadCallback, SeekCallback, CloseCallback, TellCallback};
  // vorbisfile cleans up after a failed open itself, so the structure is zeroed without ov_clear.
  if (ov_open_callbacks(this, &decoder_->vf, nullptr, 0, callbacks) != 0) {
    std::memset(&decoder_->vf, 0, sizeof decoder_->vf);
    return audio::E_FAIL;
  }
  decoder_open_ = true;
  const vorbis_info* info = ov_info(&decoder_->vf, -1);
  if (info == nullptr) {
    ClearDecoder();
    return audio::E_FAIL;
  }

  if (scrambled_) {
    loop_start_ = header.loopStart;
  } else {
    loop_start_ = 0;
    if (const vorbis_comment* vc = ov_comment(&decoder_->vf, -1)) {
      for (int i = 0; i < vc->comments; ++i) {
        // Comments are length-counted; copy one out so the scan stops at its end.
        char text[64];
        const int length = vc->comment_lengths[i] < 63 ? vc->comment_lengths[i] : 63;
        std::memcpy(text, vc->user_comments[i], static_cast<size_t>(length));
        text[length] = '\0';
        unsigned n = 0;
        // A comment such as LOOP=44100 sets the loop start in PCM frames; the first match wins.
        if (std::sscanf(text, "LOOP=%u", &n) == 1) {
          loop_start_ = n;
          no_loop_ = false;
          break;
        }
      }
    }
  }

  const uint32_t channels = static_cast<uint32_t>(info->channels);
  const uint32_t rate = static_cast<uint32_t>(info->rate);
  format_ = {};
  format_.Format.nChannels = static_cast<uint16_t>(channels);
  format_.Format.nSamplesPerSec = rate;
  format_.Format.wBitsPerSample = 16;
  format_.Format.nBlockAlign = static_cast<uint16_t>(channels * 2);
  format_.Format.nAvgBytesPerSec = channels * 2 * rate;
  if (channels <= 2) {
    format_.Format.wFormatTag = audio::WAVE_FORMAT_PCM;
    format_.Format.cbSize = 0;
  } else {
    format_.Format.wFormatTag = audio::WAVE_FORMAT_EXTENSIBLE;
    format_.Format.cbSize = 22;
    format_.wValidBitsPerSample = 16;
    format_.SubFormat = audio::KSDATAFORMAT_SUBTYPE_PCM;
    // More than two channels need a speaker mask. Without one in the header, 4, 5 and 6 channels
    // get a default, and other counts, such as 3, are refused.
    uint32_t mask = scrambled_ ? header.channelMask : 0;
    if (mask == 0) {
      mask = channels == 4 ? 0x33 : channels == 5 ? 0x37 : channels == 6 ? 0x3F : 0;
    }
    if (mask == 0) {
      ClearDecoder();
      return audio::E_UNEXPECTED;
    }
    format_.dwChannelMask = mask;
  }

  const ogg_int64_t total = ov_pcm_total(&decoder_->vf, -1);
  if (total < 0 || total > 0xFFFFFFFFll || rate == 0) {
    ClearDecoder();
    return audio::E_UNEXPECTED;
  }
  sample_count_ = static_cast<uint32_t>(total);
  // A loop start at or past the end cannot loop.
  if (loop_start_ >= sample_count_) {
    no_loop_ = true;
    loop_start_ = 0;
  }
  return 0;
}

// bytes holds the wanted size on entry and the delivered size on return. The end of the stream is
// a success with fewer bytes, down to 0. ov_read may return less than asked, hence the loop.
HRESULT CHvslVorbisStrLoader::Read(void* buffer, uint32_t* bytes) {
  if (bytes == nullptr) return audio::E_POINTER;
  if (*bytes == 0) return 0;
  if (!decoder_open_ || buffer == nullptr) {
    *bytes = 0;
    return audio::E_FAIL;
  }
  auto* out = static_cast<char*>(buffer);
  const uint32_t want = *bytes;
  const uint32_t align = GetBlockAlign();
  uint32_t done = 0;
  while (done < want) {
    if (carry_pos_ < carry_len_) {
      const uint32_t n = std::min(want - done, carry_len_ - carry_pos_);
      std::memcpy(out + done, carry_ + carry_pos_, n);
      carry_pos_ += n;
      done += n;
      continue;
    }
    // Less room than a frame: decode one frame aside and hand out part of it.
    const bool partial = want - done < align;
    // With 4-byte frames and 10 bytes wanted, 8 go straight to the caller; the next frame is
    // decoded into carry_, 2 of its bytes are handed out and 2 wait for the next Read.
    char* target = partial ? reinterpret_cast<char*>(carry_) : out + done;
    const uint32_t room = partial ? align : want - done;
    int section = 0;
    const long n = ov_read(&decoder_->vf, target, static_cast<int>(room), 0, 2, 1, &section);
    if (n == OV_HOLE) continue;  // a gap in the data: go on after it
    if (n < 0) {
      *bytes = done;
      return audio::E_FAIL;
    }
    if (n == 0) break;
    if (partial) {
      carry_pos_ = 0;
      carry_len_ = static_cast<uint32_t>(n);
    } else {
      done += static_cast<uint32_t>(n);
    }
  }
  *bytes = done;
  return 0;
}

HRESULT CHvslVorbisStrLoader::Seek(uint32_t frame) {
  if (!decoder_open_) return audio::E_FAIL;
  // Bytes left from the old position would otherwise come out before the target frame.
  carry_pos_ = carry_len_ = 0;
  return ov_pcm_seek(&decoder_->vf, frame) == 0 ? 0 : audio::E_FAIL;
}

void CHvslVorbisStrLoader::CopyFormat(audio::WAVEFORMATEXTENSIBLE* out) {
  if (out != nullptr) *out = format_;
}

uint32_t CHvslVorbisStrLoader::GetBlockAlign() {
  return static_cast<uint32_t>(format_.Format.wBitsPerSample) * format_.Format.nChannels / 8;
}

uint32_t CHvslVorbisStrLoader::GetDataSize() { return GetBlockAlign() * sample_count_; }

// Bytes from the loop start to the end, or 0 for a stream that does not loop. Stereo with 100000
// frames and a start at 40000 gives 60000 * 4 = 240000.
uint32_t CHvslVorbisStrLoader::GetLoopSize() {
  if (no_loop_ || loop_start_ >= sample_count_) return 0;
  return GetBlockAlign() * (sample_count_ - loop_start_);
}

// out is reset even when no stream is open. The return value is the index of the last sample, or 0
// without a stream.
uint32_t CHvslVorbisStrLoader::GetInfo(HvslStreamInfo* out) {
  if (out == nullptr) return 0;
  *out = HvslStreamInfo{};
  if (!decoder_open_) return 0;
  out->channels = static_cast<uint8_t>(format_.Format.nChannels);
  out->marker = 0xFF;
  out->sampleRate = format_.Format.nSamplesPerSec;
  out->sampleCount = sample_count_;
  out->loopStart = loop_start_;
  out->lastSample = sample_count_ - 1;
  return sample_count_ - 1;
}

}  // namespace hvsl
