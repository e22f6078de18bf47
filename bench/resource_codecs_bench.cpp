// The resource codecs against common decompressors. Corpora: the sample-data
// writers' 4 MiB image-like sheet and 1 MiB of CP932 text (what the packers
// were tuned on), resource-sized pieces of both (4, 64 and 256 KiB), 4 MiB
// of the same text, 1 MiB of
// incompressible random bytes, and a screenshot of the running program (the
// shell smoke run's windowed.png, decoded to RGBA with ImageMagick; the rows
// are skipped when there is none). Each benchmark reports MB/s of output;
// every output is checked once outside the timed loop. Counters carry the
// packed/original ratio of each packer on the same input.
//
//   LzDecode/<corpus>/ours           DecodeResourceLz
//   LzDecode/<corpus>/anchor:lz4     LZ4_decompress_safe (LZ4_compress_default)
//   LzDecode/<corpus>/anchor:lz4-hc9 LZ4_decompress_safe (LZ4_compress_HC, level 9)
//   Lw2Decode/<corpus>/ours          Lw2Unpack
//   Lw2Decode/<corpus>/anchor:zlib-6 raw inflate (level 6), one inflate state
//                                    reset per call, no checksum
//   Lw2Decode/<corpus>/anchor:zlib-9 the same at level 9
//   .../reference                    the byte- and bit-at-a-time reference decoders
//   Memcpy/<corpus>                  the ceiling
//   LzPack/<corpus>, Lw2Pack/<corpus> the sample-data packers
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lz4hc.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "data/resources/resource_lz.h"
#include "foundation/lw2_codec.h"
#include "tests/support/reference_decoders.h"
#include "tools/mkdata/gen/corpus_image.h"
#include "tools/mkdata/gen/corpus_text.h"
#include "tools/mkdata/writers/lw2_packer.h"
#include "tools/mkdata/writers/lz_packer.h"

namespace {

struct Corpus {
  const char* name;
  std::string data;
  std::string lz;   // our packed resource
  std::string lw2;  // our LW2 entry stream
  mkdata::Lw2Alphabet alphabet;
  std::string lz4;
  std::string lz4hc;
  std::string zlib6;
  std::string zlib9;
};

std::string Lz4(const std::string& in, int hc_level) {
  std::string out(static_cast<size_t>(LZ4_compressBound(static_cast<int>(in.size()))), '\0');
  const int n =
      hc_level
          ? LZ4_compress_HC(in.data(), out.data(), static_cast<int>(in.size()), static_cast<int>(out.size()), hc_level)
          : LZ4_compress_default(in.data(), out.data(), static_cast<int>(in.size()), static_cast<int>(out.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// A raw deflate stream (no zlib header, no checksum), as an archive format
// would store it.
std::string Zlib(const std::string& in, int level) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, static_cast<uLong>(in.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// One raw inflate state for a whole benchmark: each call only resets it.
class Inflater {
 public:
  Inflater() { inflateInit2(&z_, -15); }
  ~Inflater() { inflateEnd(&z_); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  void Run(const std::string& packed, uint8_t* out, size_t size) {
    inflateReset(&z_);
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z_.avail_in = static_cast<uInt>(packed.size());
    z_.next_out = out;
    z_.avail_out = static_cast<uInt>(size);
    inflate(&z_, Z_FINISH);
  }

 private:
  z_stream z_{};
};

Corpus Make(const char* name, std::string data) {
  Corpus c{name, std::move(data), {}, {}, {}, {}, {}, {}, {}};
  mkdata::PackResourceLz(c.data, &c.lz);
  c.alphabet = mkdata::ChooseLw2Alphabet({c.data});
  c.lw2 = mkdata::PackLw2Entry(c.data, c.alphabet);
  c.lz4 = Lz4(c.data, 0);
  c.lz4hc = Lz4(c.data, 9);
  c.zlib6 = Zlib(c.data, 6);
  c.zlib9 = Zlib(c.data, 9);
  return c;
}

Corpus& Image() {
  static Corpus c = Make("image", mkdata::ImageCorpus());
  return c;
}
Corpus& Text() {
  static Corpus c = Make("text", mkdata::TextCorpus());
  return c;
}

// Resource-sized pieces: from the middle of the image, from the start of the
// text.
template <size_t kKiB>
Corpus& ImagePiece() {
  static Corpus c = Make("image piece", Image().data.substr(Image().data.size() / 2, kKiB * 1024));
  return c;
}
template <size_t kKiB>
Corpus& TextPiece() {
  static Corpus c = Make("text piece", Text().data.substr(0, kKiB * 1024));
  return c;
}

// Large text: 4 MiB of the same kind of CP932 sentences (a whole script
// or message archive unpacked at once).
Corpus& LargeText() {
  static Corpus c = Make("text-4m", mkdata::MakeTextCorpus(4u << 20, 0x7E47));
  return c;
}

Corpus& Random() {
  static Corpus c = [] {
    std::mt19937_64 random(12);
    std::string bytes(1 << 20, '\0');
    for (size_t i = 0; i < bytes.size(); i += 8) {
      const uint64_t v = random();
      std::memcpy(bytes.data() + i, &v, 8);
    }
    return Make("random", std::move(bytes));
  }();
  return c;
}

// The program's own window, as the smoke run shot it: BENCH_DIR/../smoke/
// windowed.png (ORVEX_BENCH_SCREENSHOT names another PNG). Empty when there
// is none or ImageMagick cannot decode it.
std::string ScreenshotPixels() {
  std::string png;
  if (const char* named = std::getenv("ORVEX_BENCH_SCREENSHOT")) {
    png = named;
  } else {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) return {};
    self[n] = '\0';
    std::string dir(self);
    dir = dir.substr(0, dir.rfind('/'));
    png = dir.substr(0, dir.rfind('/')) + "/smoke/windowed.png";
  }
  if (access(png.c_str(), R_OK) != 0) return {};
  FILE* in = popen(("convert '" + png + "' -depth 8 rgba:- 2>/dev/null").c_str(), "r");
  if (!in) return {};
  std::string pixels;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), in)) > 0) pixels.append(buffer, got);
  if (pclose(in) != 0) return {};
  return pixels;
}

Corpus& Screenshot() {
  static Corpus c = Make("screenshot", ScreenshotPixels());
  return c;
}

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "%s: output does not match\n", what);
    std::abort();
  }
}

void Ratios(benchmark::State& state, const Corpus& c) {
  const double n = static_cast<double>(c.data.size());
  state.counters["ratio_lz"] = static_cast<double>(c.lz.size()) / n;
  state.counters["ratio_lw2"] = static_cast<double>(c.lw2.size() + 272 + 12) / n;
  state.counters["ratio_lz4"] = static_cast<double>(c.lz4.size()) / n;
  state.counters["ratio_lz4hc9"] = static_cast<double>(c.lz4hc.size()) / n;
  state.counters["ratio_zlib6"] = static_cast<double>(c.zlib6.size()) / n;
  state.counters["ratio_zlib9"] = static_cast<double>(c.zlib9.size()) / n;
}

template <typename Decode>
void Run(benchmark::State& state, const Corpus& c, Decode decode) {
  if (c.data.empty()) {
    state.SkipWithError("no screenshot: run tools/smoke/shell_xvfb.sh on this tree first");
    return;
  }
  std::vector<uint8_t> out(c.data.size());
  decode(out.data());
  Check(std::memcmp(out.data(), c.data.data(), c.data.size()) == 0, c.name);
  for (auto _ : state) {
    decode(out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.data.size()));
  Ratios(state, c);
}

const uint8_t* U8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

void LzOurs(benchmark::State& state, Corpus& (*corpus)()) {
  const Corpus& c = corpus();
  Run(state, c, [&](uint8_t* out) { DecodeResourceLz(U8(c.lz), c.lz.size(), out, c.data.size()); });
}
void LzReference(benchmark::State& state, Corpus& (*corpus)()) {
  const Corpus& c = corpus();
  Run(state, c, [&](uint8_t* out) { orvex::test::ReferenceDecodeLz(U8(c.lz), c.lz.size(), out, c.data.size()); });
}
void LzAnchor(benchmark::State& state, Corpus& (*corpus)(), bool hc) {
  const Corpus& c = corpus();
  const std::string& packed = hc ? c.lz4hc : c.lz4;
  Run(state, c, [&](uint8_t* out) {
    LZ4_decompress_safe(packed.data(), reinterpret_cast<char*>(out), static_cast<int>(packed.size()),
                        static_cast<int>(c.data.size()));
  });
}
void Lw2Ours(benchmark::State& state, Corpus& (*corpus)()) {
  const Corpus& c = corpus();
  Run(state, c, [&](uint8_t* out) { Lw2Unpack(U8(c.lw2), c.lw2.size(), c.alphabet.data(), out, c.data.size()); });
}
void Lw2Reference(benchmark::State& state, Corpus& (*corpus)()) {
  const Corpus& c = corpus();
  Run(state, c, [&](uint8_t* out) {
    orvex::test::ReferenceLw2Unpack(U8(c.lw2), c.lw2.size(), c.alphabet.data(), out, c.data.size());
  });
}
void Lw2Anchor(benchmark::State& state, Corpus& (*corpus)(), int level) {
  const Corpus& c = corpus();
  const std::string& packed = level == 6 ? c.zlib6 : c.zlib9;
  Inflater inflater;
  Run(state, c, [&](uint8_t* out) { inflater.Run(packed, out, c.data.size()); });
}
void Memcpy(benchmark::State& state, Corpus& (*corpus)()) {
  const Corpus& c = corpus();
  Run(state, c, [&](uint8_t* out) { std::memcpy(out, c.data.data(), c.data.size()); });
}
void LzPack(benchmark::State& state, Corpus& (*corpus)()) {
  const Corpus& c = corpus();
  if (c.data.empty()) {
    state.SkipWithError("no screenshot");
    return;
  }
  std::string packed;
  for (auto _ : state) {
    mkdata::PackResourceLz(c.data, &packed);
    benchmark::DoNotOptimize(packed.data());
  }
  Check(packed == c.lz, "LzPack");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.data.size()));
}
void Lw2Pack(benchmark::State& state, Corpus& (*corpus)()) {
  const Corpus& c = corpus();
  if (c.data.empty()) {
    state.SkipWithError("no screenshot");
    return;
  }
  std::string packed;
  for (auto _ : state) {
    packed = mkdata::PackLw2Entry(c.data, c.alphabet);
    benchmark::DoNotOptimize(packed.data());
  }
  Check(packed == c.lw2, "Lw2Pack");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.data.size()));
}

void Register() {
  struct Named {
    const char* name;
    Corpus& (*corpus)();
    bool whole;  // also the reference decoders, the ceiling and the packers
  };
  const Named corpora[] = {
      {"image", &Image, true},
      {"text", &Text, true},
      {"random", &Random, true},
      {"screenshot", &Screenshot, true},
      {"image-4k", &ImagePiece<4>, false},
      {"image-64k", &ImagePiece<64>, false},
      {"image-256k", &ImagePiece<256>, false},
      {"text-4k", &TextPiece<4>, false},
      {"text-64k", &TextPiece<64>, false},
      {"text-256k", &TextPiece<256>, false},
      {"text-4m", &LargeText, false},
  };
  for (const Named& n : corpora) {
    const std::string c = n.name;
    if (!n.whole) {
      benchmark::RegisterBenchmark(("LzDecode/" + c + "/ours").c_str(), LzOurs, n.corpus);
      benchmark::RegisterBenchmark(("LzDecode/" + c + "/anchor:lz4").c_str(), LzAnchor, n.corpus, false);
      benchmark::RegisterBenchmark(("Lw2Decode/" + c + "/ours").c_str(), Lw2Ours, n.corpus);
      benchmark::RegisterBenchmark(("Lw2Decode/" + c + "/anchor:zlib-6").c_str(), Lw2Anchor, n.corpus, 6);
      continue;
    }
    benchmark::RegisterBenchmark(("LzDecode/" + c + "/ours").c_str(), LzOurs, n.corpus);
    benchmark::RegisterBenchmark(("LzDecode/" + c + "/anchor:lz4").c_str(), LzAnchor, n.corpus, false);
    benchmark::RegisterBenchmark(("LzDecode/" + c + "/anchor:lz4-hc9").c_str(), LzAnchor, n.corpus, true);
    benchmark::RegisterBenchmark(("LzDecode/" + c + "/reference").c_str(), LzReference, n.corpus);
    benchmark::RegisterBenchmark(("Lw2Decode/" + c + "/ours").c_str(), Lw2Ours, n.corpus);
    benchmark::RegisterBenchmark(("Lw2Decode/" + c + "/anchor:zlib-6").c_str(), Lw2Anchor, n.corpus, 6);
    benchmark::RegisterBenchmark(("Lw2Decode/" + c + "/anchor:zlib-9").c_str(), Lw2Anchor, n.corpus, 9);
    benchmark::RegisterBenchmark(("Lw2Decode/" + c + "/reference").c_str(), Lw2Reference, n.corpus);
    benchmark::RegisterBenchmark(("Memcpy/" + c).c_str(), Memcpy, n.corpus);
    benchmark::RegisterBenchmark(("LzPack/" + c).c_str(), LzPack, n.corpus)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Lw2Pack/" + c).c_str(), Lw2Pack, n.corpus)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
  }
}

const int kRegistered = (Register(), 0);

}  // namespace
