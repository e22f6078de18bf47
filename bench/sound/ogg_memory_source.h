// An Ogg stream in memory for vorbisfile's callbacks: the anchor decoders of
// the sound benchmarks read their encoded tones through it.
#pragma once

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace orvex::bench {

struct OggMemorySource {
  const std::string* bytes;
  size_t pos = 0;

  static size_t Read(void* p, size_t s, size_t n, void* d) {
    auto* m = static_cast<OggMemorySource*>(d);
    const size_t k = std::min(s * n, m->bytes->size() - m->pos);
    std::memcpy(p, m->bytes->data() + m->pos, k);
    m->pos += k;
    return k;
  }
  static int Seek(void* d, ogg_int64_t off, int whence) {
    auto* m = static_cast<OggMemorySource*>(d);
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(m->pos) : int64_t(m->bytes->size());
    if (base + off < 0 || base + off > int64_t(m->bytes->size())) return -1;
    m->pos = static_cast<size_t>(base + off);
    return 0;
  }
  static long Tell(void* d) { return static_cast<long>(static_cast<OggMemorySource*>(d)->pos); }
  static ov_callbacks Callbacks() { return {Read, Seek, nullptr, Tell}; }
};

}  // namespace orvex::bench
