// The spooler churn tests' stream: two seconds of a stereo tone at 48 kHz
// with its loop start at frame 12000, and the bytes one pass through a
// loader of its own decodes from it (what the spooler must hand out).
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sound/hvsl/spooler.h"
#include "tools/mkdata/writers/sound/hwvs_writer.h"
#include "tools/mkdata/writers/sound/vorbis_writer.h"

namespace hvsl::test {

struct ChurnStream {
  static constexpr uint32_t kLoopStartFrame = 12000;
  std::string hwvs;
  std::vector<uint8_t> reference;
};

// Fills *s; a fatal test failure when encoding or decoding fails.
inline void MakeChurnStream(ChurnStream* s) {
  std::vector<int16_t> pcm(48000 * 2);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(9000 * std::sin(i * 0.01) + (i % 7) * 100);
  std::string ogg;
  ASSERT_TRUE(mkdata::EncodeVorbis(pcm, 2, 48000, {}, &ogg));
  mkdata::HwvsOptions o;
  o.loopStart = ChurnStream::kLoopStartFrame;
  s->hwvs = mkdata::WrapHwvs(ogg, o);
  CHvslStrFile file;
  ASSERT_EQ(file.OpenMemory(s->hwvs.data(), static_cast<uint32_t>(s->hwvs.size())), 0);
  CHvslVorbisStrLoader loader;
  ASSERT_EQ(loader.Open(&file, 0), 0);
  s->reference.resize(loader.GetDataSize());
  uint32_t n = static_cast<uint32_t>(s->reference.size());
  ASSERT_EQ(loader.Read(s->reference.data(), &n), 0);
  ASSERT_EQ(n, s->reference.size());
}

}  // namespace hvsl::test
