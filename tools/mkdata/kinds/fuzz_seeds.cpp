// With --fuzz-seeds SEEDDIR: the seed files of the resource codecs' fuzz
// targets, one folder per target (SEEDDIR/<target>/), rewritten whole on
// every run. The decode targets take a mode byte first (0 decode, 1 pack and
// decode back).
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tools/mkdata/gen/corpus_image.h"
#include "tools/mkdata/gen/corpus_text.h"
#include "tools/mkdata/producer.h"
#include "tools/mkdata/writers/byte_writer.h"
#include "tools/mkdata/writers/link_archive_writer.h"
#include "tools/mkdata/writers/lw2_packer.h"
#include "tools/mkdata/writers/lz_packer.h"

namespace {

// Fills one seed folder each for the LZ decoder, the LW2 decoder and the link directory reader,
// and does nothing when no seed directory is set. WriteSeeds builds small image and text samples,
// gathers the packed resources claimed so far, and passes them with hand-built malformed streams
// to a SeedFolder per target. The folder object empties its directory first, then numbers and
// writes each seed. One flag, ok, runs through all three blocks, so the first failed write skips
// the remaining ones. No seed is longer than kMaxSeed, 65536 bytes.
constexpr size_t kMaxSeed = 64 * 1024;

std::string Pack(const std::string& data) {
  std::string packed;
  mkdata::PackResourceLz(data, &packed);
  return packed;
}

// Builds a 16-byte header by hand: eight zero bytes, the unpacked size in little-endian order,
// four zero bytes. The size is not checked against the tokens, so a caller can make the two
// disagree.
std::string LzStream(uint32_t unpacked, const std::string& tokens) {
  std::string s(8, '\0');
  mkdata::PutLe32(s, unpacked);
  s.append(4, '\0');
  return s + tokens;
}

// With a 256-byte alphabet the data starts at 16 + 256 + 3 * 4 = 284, so an offset of 284 points
// exactly at it. The three numbers are big-endian, unlike the size in LzStream, and are written as
// given.
std::string Lw2Image(const std::string& alphabet, uint32_t stored, uint32_t unpacked, uint32_t offset,
                     const std::string& data) {
  std::string s(16, '\0');
  s += alphabet;
  mkdata::PutBe32(s, stored);
  mkdata::PutBe32(s, unpacked);
  mkdata::PutBe32(s, offset);
  return s + data;
}

class SeedFolder {
 public:
  // Clearing the directory here keeps seeds of an earlier run from surviving under old numbers.
  // The error_code overload is used, so a folder that does not exist yet is no error.
  SeedFolder(mkdata::Context& ctx, const std::string& target) : ctx_(ctx), dir_(ctx.fuzz_seeds_dir() + "/" + target) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  bool Add(const std::string& label, const std::string& bytes) {
    char name[64];
    // The running number keeps names unique when a label repeats: two "malformed" seeds in a row
    // could become 014-malformed and 015-malformed.
    std::snprintf(name, sizeof(name), "%03d-", n_++);
    return ctx_.WriteFile(dir_ + "/" + name + label, bytes.substr(0, kMaxSeed));
  }

 private:
  mkdata::Context& ctx_;
  std::string dir_;
  int n_ = 0;
};

// Reads the resource claims as they stand when it is called, so a producer's packed resources
// become seeds only if it has run before this one.
bool WriteSeeds(mkdata::Context& ctx) {
  if (ctx.fuzz_seeds_dir().empty()) return true;
  const std::string image = mkdata::MakeImageCorpus(64, 64, 31);  // 16 KiB
  const std::string text = mkdata::MakeTextCorpus(16 * 1024, 32);
  const std::vector<std::string> slices = {image, text, image.substr(0, 4096), text.substr(0, 2048)};
  bool ok = true;

  // The tree's packed resources that fit a seed, as the archives hold them
  // (packed here only when the archives were not written in this run).
  std::vector<std::string> tree_packed;
  const std::map<uint32_t, std::string>& stored = ctx.stored_resources();
  for (const auto& [id, claim] : ctx.resource_claims()) {
    if (!claim.packed) continue;
    if (const auto it = stored.find(id); it != stored.end()) {
      // The limit leaves one byte for the mode: 65535 + 1 is exactly kMaxSeed, so Add never cuts a
      // packed stream. Larger resources are dropped, not shortened.
      if (it->second.size() <= kMaxSeed - 1) tree_packed.push_back(it->second);
      continue;
    }
    std::string packed = Pack(claim.bytes);
    if (packed.size() <= kMaxSeed - 1) tree_packed.push_back(std::move(packed));
  }

  {
    SeedFolder lz(ctx, "fuzz_lz_decode");
    int i = 0;
    for (const std::string& p : tree_packed) ok = ok && lz.Add("tree-" + std::to_string(i++), std::string(1, '\0') + p);
    for (const std::string& s : slices) {
      ok = ok && lz.Add("packed-slice", std::string(1, '\0') + Pack(s));
      ok = ok && lz.Add("raw-slice", std::string(1, '\1') + s);
    }
    // The explicit lengths keep the zero bytes inside the literals. The literals are split before
    // "ab" because a and b are hex digits and would otherwise be read as part of the \x escape.
    const std::string bad[] = {
        LzStream(3, std::string("\x80\x00\x00", 3)),
        LzStream(8, std::string("\x02"
                                "ab\x80\x02\x00",
                                6)),
        LzStream(5, std::string("\x05"
                                "ab",
                                3)),
        LzStream(5, std::string("\x41\x00", 2)),
        LzStream(2, std::string("\x02"
                                "ab",
                                3)),
        LzStream(100, std::string("\x7F\xFF\x00\x00", 4)),
        LzStream(10, std::string("\x02"
                                 "ab\x00",
                                 4)),
        std::string(15, '\0'),
    };
    for (const std::string& b : bad) ok = ok && lz.Add("malformed", std::string(1, '\0') + b);
  }
  {
    SeedFolder lw2(ctx, "fuzz_lw2_decode");
    ok = ok && lw2.Add("packed", std::string(1, '\0') + mkdata::WriteLw2Container({text}));
    ok = ok && lw2.Add("packed-image", std::string(1, '\0') + mkdata::WriteLw2Container({image.substr(0, 8192)}));
    ok = ok && lw2.Add("plain", std::string(1, '\0') + mkdata::WriteLw2Container({std::string("\x01\x02\x03", 3)}));
    ok = ok && lw2.Add("multi", std::string(1, '\0') +
                                    mkdata::WriteLw2Container({text.substr(0, 3000), "second", image.substr(0, 2000)}));
    ok = ok && lw2.Add("raw-slice", std::string(1, '\1') + text.substr(0, 4096));
    std::string alphabet(256, '\0');
    // A rotation of the byte values by 120: 0 maps to 120 and 136 wraps to 0, so each value occurs
    // once.
    for (int v = 0; v < 256; ++v) alphabet[static_cast<size_t>(v)] = static_cast<char>((v + 'x') & 0xFF);
    // The first entry, 272 bytes, ends where the three numbers would begin. The others vary one
    // valid layout: a stored size of 9 over four data bytes, an offset of 283, one short of the
    // data, or 284 with the top bit set.
    const std::string bad[] = {
        std::string(272, '\0'),
        Lw2Image(alphabet, 2, 9, 284, std::string("\x3F\x80\xEC", 3)),
        Lw2Image(alphabet, 3, 9, 284, std::string("\x3F\x80\x8C", 3)),
        Lw2Image(alphabet, 3, 4, 284, std::string("\x3F\x80\xEC", 3)),
        Lw2Image(alphabet, 5, 9, 284, std::string("\x3F\xFF\xFF\xFF\xFF", 5)),
        Lw2Image(alphabet, 9, 9, 284, "abcd"),
        Lw2Image(alphabet, 3, 3, 283, "abc"),
        Lw2Image(alphabet, 3, 3, 0x8000011Cu, "abc"),
    };
    for (const std::string& b : bad) ok = ok && lw2.Add("malformed", std::string(1, '\0') + b);
  }
  {
    SeedFolder link(ctx, "fuzz_link_directory");
    std::map<uint32_t, std::string> resources;
    uint32_t index = 0;
    // Keys run from 0 to 3. Cutting the image to 4096 bytes makes entry 0 equal to entry 2.
    for (const std::string& s : slices) resources[index++] = Pack(s.substr(0, 4096));
    mkdata::LinkArchiveOptions small;
    small.block_size = 16;
    ok = ok && link.Add("archive0", mkdata::WriteLinkArchive(resources, 502, small));
    ok = ok && link.Add("archive1", mkdata::WriteLinkArchive(resources, 828, small));
    // Each variant starts as a copy of small and changes one option, so it differs from archive0
    // in a single respect.
    mkdata::LinkArchiveOptions far = small;
    far.raw_entries[1] = {0x200000, 16};
    ok = ok && link.Add("far-entry", mkdata::WriteLinkArchive(resources, 502, far));
    mkdata::LinkArchiveOptions magic = small;
    magic.magic = "LINX";
    ok = ok && link.Add("bad-magic", mkdata::WriteLinkArchive(resources, 502, magic));
    ok = ok && link.Add("501-entries", mkdata::WriteLinkArchive({}, 501, small));
    mkdata::LinkArchiveOptions past = small;
    // Even at one byte per entry, 100000 entries would not fit in a seed of 65536 bytes.
    past.count_field = 100000;
    ok = ok && link.Add("past-end", mkdata::WriteLinkArchive(resources, 502, past));
    mkdata::LinkArchiveOptions zero = small;
    // Only the field changes; block_size itself stays 16.
    zero.block_size_field = 0;
    ok = ok && link.Add("block-size-0", mkdata::WriteLinkArchive(resources, 502, zero));
    ok = ok && link.Add("six-bytes", std::string("LINK\x01\x02", 6));
  }
  return ok;
}

}  // namespace

ORVEX_MKDATA_PRODUCER("fuzz-seeds", 950, WriteSeeds);
