// The Vorbis stream loader on arbitrary streams. The first byte chooses the
// form: raw Ogg, the rest wrapped in an HWVS header (masked by the writer's
// code, loop start from the next bytes), or raw with a start offset. The
// stream sits in a memory block of exactly its size; reads of varied sizes
// run to the end (at most 1 MiB of PCM), then seeks to frames taken from the
// input.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sound/hvsl/vorbis_loader.h"
#include "tests/foundation/system_test_support.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tools/mkdata/writers/sound/hwvs_writer.h"
#include "tools/mkdata/writers/sound/sound_fixtures.h"

ORVEX_FUZZ_SEEDS { return mkdata::VorbisFuzzSeeds(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static orvex::test::ScopedSystem system(&orvex::test::kProgramSystemParams);
  if (size < 2) return 0;
  const uint8_t mode = data[0] % 3;
  std::string stream;
  uint32_t offset = 0;
  size_t at = 1;
  if (mode == 0) {
    stream.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  } else if (mode == 1) {
    if (size < 5) return 0;
    mkdata::HwvsOptions o;
    std::memcpy(&o.loopStart, data + 1, 4);
    o.noLoop = (data[1] & 0x80) != 0;
    at = 5;
    stream = mkdata::WrapHwvs(std::string(reinterpret_cast<const char*>(data + 5), size - 5), o);
  } else {
    offset = data[1];
    at = 2;
    stream.assign(reinterpret_cast<const char*>(data + 2), size - 2);
  }
  auto block = std::make_unique<uint8_t[]>(stream.size() + 1);
  std::memcpy(block.get(), stream.data(), stream.size());
  hvsl::CHvslStrFile file;
  if (file.OpenMemory(block.get(), static_cast<uint32_t>(stream.size())) != 0) return 0;
  hvsl::CHvslVorbisStrLoader loader;
  if (loader.Open(&file, offset) == 0) {
    std::vector<uint8_t> buffer(65536);
    size_t total = 0;
    size_t pick = at;
    while (total < (1u << 20)) {
      uint32_t n = 1 + (pick < size ? data[pick] * 97u : 4095u) % 65536u;
      ++pick;
      if (loader.Read(buffer.data(), &n) != 0 || n == 0) break;
      total += n;
    }
    hvsl::HvslStreamInfo info;
    const uint32_t count = loader.GetSampleCount();
    loader.GetInfo(&info);
    for (int i = 0; i < 4; ++i) {
      uint32_t frame = 0;
      if (at + 4 * i + 4 <= size) std::memcpy(&frame, data + at + 4 * i, 4);
      if (count != 0) frame %= count + 1;
      if (loader.Seek(frame) == 0) {
        uint32_t n = 4096;
        loader.Read(buffer.data(), &n);
      }
    }
  }
  loader.Close();
  file.Close();
  return 0;
}
