/*
 * Exercises the Lw2 container and its bit-packed entries from the number code up to whole files.
 * Hand-written bit strings fix the code for the packer and the decoder separately; hand-built
 * images then go through CLw2MemFile to cover the alphabet, the record table, damaged data and the
 * source of copies. Packer output is read back and compared with its input. Last, Lw2Unpack is run
 * beside a slower reference decoder on damaged and cut streams, where status, byte count and bytes
 * must agree. Random input comes from fixed seeds, so a failing round can be repeated.
 */
#include "foundation/lw2_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "foundation/hvgl/system.h"
#include "tests/foundation/system_test_support.h"
#include "tests/support/reference_decoders.h"
#include "tools/mkdata/gen/corpus_image.h"
#include "tools/mkdata/gen/corpus_text.h"
#include "tools/mkdata/gen/det_random.h"
#include "tools/mkdata/writers/byte_writer.h"
#include "tools/mkdata/writers/lw2_packer.h"

namespace {

using mkdata::PutBe32;

// "0110..." -> bytes, the last one padded with zero bits.
std::string FromBits(const std::string& bits) {
  // Rounds up to whole bytes. Bits fill each byte from the top, so "01" gives 0x40.
  std::string out((bits.size() + 7) / 8, '\0');
  for (size_t i = 0; i < bits.size(); ++i) {
    if (bits[i] == '1') out[i / 8] = static_cast<char>(out[i / 8] | (0x80 >> (i % 8)));
  }
  return out;
}

// The reverse of FromBits. The caller gives the bit count, as the padding in the last byte cannot
// be told from data.
std::string ToBits(const std::string& bytes, size_t count) {
  std::string bits;
  for (size_t i = 0; i < count; ++i)
    bits.push_back((static_cast<uint8_t>(bytes[i / 8]) >> (7 - i % 8)) & 1 ? '1' : '0');
  return bits;
}

// Maps each literal number to the byte of the same value, so the decoded bytes show the numbers
// themselves.
std::string IdentityAlphabet() {
  std::string a(256, '\0');
  for (int i = 0; i < 256; ++i) a[static_cast<size_t>(i)] = static_cast<char>(i);
  return a;
}

// One 12-byte record, written big-endian in this order. Equal stored and unpacked sizes mark an
// entry kept as plain bytes.
struct Entry {
  uint32_t stored;
  uint32_t unpacked;
  uint32_t offset;
};

// 16 header bytes, the alphabet, the records, then `data`.
std::string Image(const std::string& alphabet, const std::vector<Entry>& records, const std::string& data,
                  char header_fill = '\0') {
  // The records start at 16 + 256 = 272, so the data starts at 284 with one record and at 308 with
  // three. The offsets passed in must follow this, as nothing here computes them.
  std::string s(16, header_fill);
  s += alphabet;
  for (const Entry& r : records) {
    PutBe32(s, r.stored);
    PutBe32(s, r.unpacked);
    PutBe32(s, r.offset);
  }
  return s + data;
}

// Opens (attached) and reads the first entry into a buffer with guard bytes.
struct ReadResult {
  int open = 0;
  int size = 0;
  int read = 0;
  std::string out;
  bool guard_intact = true;
};

// The image is used in place, without a copy, so it must live through the call. ReadEntry gets no
// buffer size: it may write up to the first entry's size, and the 64 bytes of 0xCD behind that
// reveal anything beyond.
ReadResult OpenAndRead(const std::string& image) {
  ReadResult r;
  CLw2MemFile file;
  r.open = file.Open(nullptr, image.data(), static_cast<uint32_t>(image.size()), false);
  r.size = file.GetFirstEntrySize();
  std::string buffer(static_cast<size_t>(r.size) + 64, '\xCD');
  r.read = file.ReadEntry(buffer.data());
  r.out = buffer.substr(0, static_cast<size_t>(r.size));
  // npos means that every byte from the entry's end on still holds 0xCD.
  r.guard_intact = buffer.find_first_not_of('\xCD', static_cast<size_t>(r.size)) == std::string::npos;
  return r;
}

struct CodeRow {
  uint64_t n;
  const char* bits;
};
// A number is k one-bits, a zero, then k + 1 bits holding n - (2^(k+1) - 2). For 13, k is 2 and
// the base 6, so "110" is followed by 7 as "111". For 257, k is 7 and the base 254, so "11111110"
// is followed by 3 in eight bits.
constexpr CodeRow kCodeTable[] = {
    {0, "00"},     {1, "01"},      {2, "1000"},      {5, "1011"},
    {6, "110000"}, {13, "110111"}, {14, "11100000"}, {257, "1111111000000011"},
};

TEST(Lw2NumberCodeTest, PackerWritesThePinnedBits) {
  for (const CodeRow& row : kCodeTable) {
    mkdata::Lw2BitWriter writer;
    writer.PutNumber(row.n);
    // Taken before Finish fills up the last byte, so only the bits of the number are compared.
    const size_t bits = writer.bit_count();
    EXPECT_EQ(row.bits, ToBits(writer.Finish(), bits)) << row.n;
    // The length function must agree with what the writer really puts out.
    EXPECT_EQ(static_cast<int>(std::string(row.bits).size()), mkdata::Lw2NumberBits(row.n));
  }
}

TEST(Lw2NumberCodeTest, DecoderReadsThePinnedBits) {
  const std::string alphabet = IdentityAlphabet();
  const auto* a = reinterpret_cast<const uint8_t*>(alphabet.data());
  for (const CodeRow& row : kCodeTable) {
    SCOPED_TRACE(row.n);
    if (row.n < 256) {
      // The literal n, then the same again, so the bits must line up twice.
      const std::string packed = FromBits(std::string(row.bits) + row.bits);
      uint8_t out[2] = {0, 0};
      const Lw2Result r = Lw2Unpack(reinterpret_cast<const uint8_t*>(packed.data()), packed.size(), a, out, 2);
      EXPECT_EQ(Lw2Status::kOk, r.status);
      EXPECT_EQ(row.n, out[0]);
      EXPECT_EQ(row.n, out[1]);
    } else {
      // Literal 7, then a back-reference of distance n - 256 = 1, L = 0.
      const std::string packed = FromBits(std::string("110001") + row.bits + "00");
      // "110001" is 6 + 1 = 7, the literal. 257 then means distance 1, and a length number L
      // copies L + 3 bytes. One literal and three copies of it fill the 4 bytes.
      uint8_t out[4] = {};
      const Lw2Result r = Lw2Unpack(reinterpret_cast<const uint8_t*>(packed.data()), packed.size(), a, out, 4);
      EXPECT_EQ(Lw2Status::kOk, r.status);
      EXPECT_EQ(std::string(4, '\x07'), std::string(reinterpret_cast<char*>(out), 4));
    }
  }
}

// Number 0 stands for 'x' in the plain table. Reversed, index 0 holds the entry of v = 255, (255 +
// 'x') & 0xFF, which is 'w'.
std::string XAlphabet(bool reversed) {
  std::string a(256, '\0');
  for (int v = 0; v < 256; ++v) a[static_cast<size_t>(v)] = static_cast<char>((v + 'x') & 0xFF);
  if (reversed) std::reverse(a.begin(), a.end());
  return a;
}

TEST(Lw2FileTest, AlphabetIsApplied) {
  // The bits are 00, then 1111111000000011 for 257, then 1011 for 5, then two of padding. That is
  // 1 literal and 5 + 3 = 8 copied bytes, 9 in all.
  const std::string packed("\x3F\x80\xEC", 3);  // literal 0, then distance 1 with L = 5
  // The 16 header bytes are all zero or all 0xFF; the result may not depend on them.
  for (char fill : {'\0', '\xFF'}) {
    ReadResult r = OpenAndRead(Image(XAlphabet(false), {{3, 9, 284}}, packed, fill));
    EXPECT_EQ(1, r.open);
    EXPECT_EQ(9, r.read);
    EXPECT_EQ(std::string(9, 'x'), r.out);
    r = OpenAndRead(Image(XAlphabet(true), {{3, 9, 284}}, packed, fill));
    EXPECT_EQ(9, r.read);
    EXPECT_EQ(std::string(9, 'w'), r.out);
  }
}

TEST(Lw2FileTest, ContainerShapes) {
  // No record at all.
  EXPECT_EQ(0, OpenAndRead(std::string(272, '\0')).open);
  // Stored data that would decode differently as packed bits.
  const std::string stored("\x3F\x80\xEC\x00\x11", 5);
  // Stored and unpacked size are equal, so the bytes are copied as they are, without the decoder
  // or the alphabet.
  ReadResult r = OpenAndRead(Image(XAlphabet(false), {{5, 5, 284}}, stored));
  EXPECT_EQ(5, r.read);
  EXPECT_EQ(stored, r.out);
  // Three entries: only the first is read.
  r = OpenAndRead(Image(XAlphabet(false), {{3, 3, 308}, {3, 3, 311}, {3, 3, 314}}, "abcdefghi"));
  EXPECT_EQ(1, r.open);
  EXPECT_EQ(3, r.read);
  EXPECT_EQ("abc", r.out);
  // A first offset below 284 or with bit 31 set leaves no entry.
  EXPECT_EQ(0, OpenAndRead(Image(XAlphabet(false), {{3, 3, 283}}, "abc")).open);
  EXPECT_EQ(0, OpenAndRead(Image(XAlphabet(false), {{3, 3, 0x80000000u + 284}}, "abc")).open);
  // A count that claims more records than fit is cut to those that do.
  CLw2MemFile file;
  // The entry count comes from the first data offset: (272 + 12000 - 272) / 12 = 1000 records
  // claimed. The image has 287 bytes, and the 15 behind the alphabet hold just one whole record.
  const std::string many = Image(XAlphabet(false), {{3, 3, 272 + 12 * 1000}}, "abc");
  EXPECT_EQ(1, file.Open(nullptr, many.data(), static_cast<uint32_t>(many.size()), false));
  EXPECT_EQ(1u, file.entry_count());
}

TEST(Lw2FileTest, CorruptEntriesReadAsZeroWithAZeroedTail) {
  const std::string alphabet = XAlphabet(false);
  struct Case {
    const char* name;
    std::string image;
    size_t good;  // bytes produced before the fault
  };
  // The first four cases vary one stream: literal 0, distance 1, L = 5, nine bytes in all. Two
  // stored bytes hold 16 of the 18 bits the first two numbers need; 256 would be distance 0; 258
  // is distance 2 with one byte produced; and a size of 4 has no room for the 8 copied bytes. In
  // that last case none of the copy may remain, so only the literal counts as good.
  const Case cases[] = {
      {"packed data cut short",
       Image(alphabet, {{2, 9, 284}},
             FromBits("00"
                      "1111111000000011"
                      "1011")),
       1},
      {"V = 256",
       Image(alphabet, {{3, 9, 284}},
             FromBits("00"
                      "1111111000000010"
                      "1011")),
       1},
      {"distance beyond produced",
       Image(alphabet, {{3, 9, 284}},
             FromBits("00"
                      "1111111000000100"
                      "1011")),
       1},
      {"length past the size",
       Image(alphabet, {{3, 4, 284}},
             FromBits("00"
                      "1111111000000011"
                      "1011")),
       1},
      {"33 one-bits", Image(alphabet, {{6, 9, 284}}, FromBits("00" + std::string(33, '1') + "0")), 1},
      {"stored entry past the image", Image(alphabet, {{9, 9, 284}}, "abcd"), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadResult r = OpenAndRead(c.image);
    // Open accepts these images, since the damage is in the entry and only shows when it is read.
    EXPECT_EQ(1, r.open);
    EXPECT_EQ(0, r.read);
    EXPECT_TRUE(r.guard_intact);
    ASSERT_GE(r.out.size(), c.good);
    // The buffer was filled with 0xCD beforehand, so the zeros behind the good bytes were written
    // by ReadEntry.
    EXPECT_EQ(std::string(r.out.size() - c.good, '\0'), r.out.substr(c.good));
  }
}

// A 64-byte-aligned buffer a heap can be built over.
struct AlignedBuffer {
  explicit AlignedBuffer(size_t size)
      : size(size), data(static_cast<unsigned char*>(::operator new (size, std::align_val_t{64}))) {}
  // Memory from the aligned operator new must go back through the delete that takes the same
  // alignment.
  ~AlignedBuffer() { ::operator delete (data, std::align_val_t{64}); }
  size_t size;
  unsigned char* data;
};

TEST(Lw2FileTest, CopiesComeFromTheGivenAllocatorOrTheSystem) {
  const std::string image = Image(XAlphabet(false), {{3, 3, 284}}, "abc");
  AlignedBuffer buffer(64 * 1024);
  hvgl::CSafeMemoryAllocator heap;
  ASSERT_TRUE(heap.Initialize(buffer.data, 64 * 1024, 4, 4, 16));
  {
    CLw2MemFile file;
    ASSERT_EQ(1, file.Open(&heap, image.data(), static_cast<uint32_t>(image.size()), true));
    // At least the image size, since the heap may round a block up.
    EXPECT_GE(heap.GetUsedSizeByTag(hvgl::kAllocCategoryGame), static_cast<int>(image.size()));
    std::string out(3, '\0');
    EXPECT_EQ(3, file.ReadEntry(out.data()));
    EXPECT_EQ("abc", out);
  }
  // The file's destructor has given the copy back to the heap it came from.
  EXPECT_EQ(0, heap.GetUsedSize());
  {
    CLw2MemFile file;
    ASSERT_EQ(1, file.Open(&heap, image.data(), static_cast<uint32_t>(image.size()), false));
    // Without a copy the heap stays untouched and the file reads from the caller's image, which
    // has to outlive it.
    EXPECT_EQ(0, heap.GetUsedSize());
  }
  // A refused image allocates nothing.
  {
    CLw2MemFile file;
    // Long enough for a record, but its first data offset is 0 and so below 284. The refusal has
    // to come before the copy is made.
    const std::string bad(300, '\0');
    EXPECT_EQ(0, file.Open(&heap, bad.data(), static_cast<uint32_t>(bad.size()), true));
    EXPECT_EQ(0, heap.GetUsedSize());
  }
  heap.Detach();

  const hvgl::SystemParams params{0, 5, 0, 1, 0, 0, nullptr};
  orvex::test::ScopedSystem system(&params);
  ASSERT_NE(nullptr, system.get());
  // The system's allocator may already hold other blocks, so usage is compared with this value and
  // not with zero.
  const int before = system->allocator()->GetUsedSize();
  {
    CLw2MemFile file;
    ASSERT_EQ(1, file.Open(nullptr, image.data(), static_cast<uint32_t>(image.size()), true));
    EXPECT_GE(system->allocator()->GetUsedSize() - before, static_cast<int>(image.size()));
  }
  EXPECT_EQ(before, system->allocator()->GetUsedSize());
}

// Reads every entry of a container the way the program reads the first.
std::vector<std::string> ReadAllEntries(const std::string& image) {
  std::vector<std::string> out;
  const auto* bytes = reinterpret_cast<const uint8_t*>(image.data());
  const size_t count = Lw2EntryCount(bytes, image.size());
  for (size_t i = 0; i < count; ++i) {
    const Lw2EntryRecord r = ReadLw2EntryRecord(bytes, i);
    std::string e(r.unpacked_size, '\0');
    // The rule for plain entries again: equal sizes mean a copy, anything else goes through the
    // decoder with the alphabet at byte 16.
    if (r.stored_size == r.unpacked_size) {
      e = image.substr(r.data_offset, r.stored_size);
    } else {
      const Lw2Result res =
          Lw2Unpack(bytes + r.data_offset, r.stored_size, bytes + 16, reinterpret_cast<uint8_t*>(e.data()), e.size());
      EXPECT_EQ(Lw2Status::kOk, res.status);
    }
    out.push_back(e);
  }
  return out;
}

TEST(Lw2PackerTest, RoundTripsOnBothCorpora) {
  const std::vector<std::string> corpora = {mkdata::TextCorpus(), mkdata::MakeImageCorpus(512, 512, 9)};
  for (const std::string& corpus : corpora) {
    const std::string image = mkdata::WriteLw2Container({corpus});
    // Byte-identical across runs.
    const std::string slice = corpus.substr(0, 65536);
    EXPECT_EQ(mkdata::WriteLw2Container({slice}), mkdata::WriteLw2Container({slice}));
    std::string alphabet = image.substr(16, 256);
    // If sorting gives 0 to 255, the alphabet holds each byte value exactly once. The comparison
    // is unsigned because a signed char would put 0x80 to 0xFF first.
    std::sort(alphabet.begin(), alphabet.end(),
              [](char a, char b) { return static_cast<uint8_t>(a) < static_cast<uint8_t>(b); });
    EXPECT_EQ(IdentityAlphabet(), alphabet);
    const auto* bytes = reinterpret_cast<const uint8_t*>(image.data());
    const Lw2EntryRecord r = ReadLw2EntryRecord(bytes, 0);
    // Different sizes show that the entry is packed, so the read below really runs the decoder.
    EXPECT_NE(r.stored_size, r.unpacked_size);
    EXPECT_LT(r.stored_size, corpus.size() * 3 / 4);
    const ReadResult read = OpenAndRead(image);
    EXPECT_EQ(static_cast<int>(corpus.size()), read.read);
    EXPECT_TRUE(read.out == corpus);
    // The bit-at-a-time reference agrees.
    std::string ref(corpus.size(), '\0');
    const Lw2Result res = orvex::test::ReferenceLw2Unpack(bytes + r.data_offset, r.stored_size, bytes + 16,
                                                          reinterpret_cast<uint8_t*>(ref.data()), ref.size());
    EXPECT_EQ(Lw2Status::kOk, res.status);
    EXPECT_TRUE(ref == corpus);
  }
}

TEST(Lw2PackerTest, SmallAndIncompressibleEntries) {
  mkdata::DetRandom rng(11);
  std::string noise(3000, '\0');
  for (char& c : noise) c = static_cast<char>(rng.Byte());
  // The empty entry has stored and unpacked size 0 and so counts as plain; the noise should not
  // shrink; the run of 'z' should shrink to almost nothing.
  const std::vector<std::string> entries = {"", "a", "abcabcabcabcabcabcabcabc", noise, std::string(100000, 'z')};
  const std::string image = mkdata::WriteLw2Container(entries);
  EXPECT_EQ(entries, ReadAllEntries(image));
  const auto* bytes = reinterpret_cast<const uint8_t*>(image.data());
  // The data begins right behind the five records, at 272 + 60 = 332. The reader gets its entry
  // count from this offset.
  EXPECT_EQ(272u + 12 * entries.size(), ReadLw2EntryRecord(bytes, 0).data_offset);
  for (size_t i = 0; i < entries.size(); ++i) {
    const Lw2EntryRecord r = ReadLw2EntryRecord(bytes, i);
    // Stored unless packing made it strictly smaller.
    EXPECT_LE(r.stored_size, r.unpacked_size) << i;
  }
  // Packing did not make the noise smaller, so it is kept at its full 3000 bytes.
  EXPECT_EQ(ReadLw2EntryRecord(bytes, 3).stored_size, noise.size());
  EXPECT_LT(ReadLw2EntryRecord(bytes, 4).stored_size, 100u);
}

TEST(Lw2DecodeTest, MatchesTheReferenceOnDamagedStreams) {
  mkdata::DetRandom rng(21);
  const std::string text = mkdata::MakeTextCorpus(6000, 2);
  const mkdata::Lw2Alphabet alphabet = mkdata::ChooseLw2Alphabet({text});
  const std::string packed = mkdata::PackLw2Entry(text, alphabet);
  for (int round = 0; round < 300; ++round) {
    std::string damaged = packed;
    for (int k = 0; k < 2; ++k)
      damaged[rng.Below(static_cast<uint32_t>(damaged.size()))] ^= static_cast<char>(1 << rng.Below(8));
    // Every third round also cuts the stream, possibly to nothing, so input that ends early is
    // mixed with flipped bits.
    if (round % 3 == 0) damaged.resize(rng.Below(static_cast<uint32_t>(damaged.size())));
    // The decoder is told text.size(), so the 16 bytes of 0xCD behind it must survive even a
    // damaged length or distance.
    std::string fast(text.size() + 16, '\xCD');
    std::string slow(text.size(), '\0');
    const auto* p = reinterpret_cast<const uint8_t*>(damaged.data());
    const Lw2Result a =
        Lw2Unpack(p, damaged.size(), alphabet.data(), reinterpret_cast<uint8_t*>(fast.data()), text.size());
    const Lw2Result b = orvex::test::ReferenceLw2Unpack(p, damaged.size(), alphabet.data(),
                                                        reinterpret_cast<uint8_t*>(slow.data()), text.size());
    // Status and count come first; then only the bytes both report as produced are compared, as
    // the rest of the two buffers starts out different.
    ASSERT_EQ(b.status, a.status) << round;
    ASSERT_EQ(b.produced, a.produced) << round;
    ASSERT_EQ(slow.substr(0, b.produced), fast.substr(0, a.produced)) << round;
    ASSERT_EQ(std::string(16, '\xCD'), fast.substr(text.size())) << round;
  }
}

// Rows of literals of every code length (the first and last value of each
// prefix length, so the 14-bit codes and the 16-bit literals 254 and 255
// sit next to each other), now and then a back-reference, decoded to every
// output size and from every cut of the packed bytes: the decoder takes
// most literals four to a refill, and each end of the input or the output
// can fall inside such a group.
TEST(Lw2DecodeTest, LiteralsOfEveryCodeLengthMatchTheReference) {
  // In pairs these take 2, 4, 6 and so on up to 16 bits: 0 and 1 are the 2-bit codes, 126 and 253
  // the ends of the 14-bit ones. The 16-bit range runs on to 509, but from 256 its numbers are no
  // longer literals.
  constexpr uint64_t kLiterals[] = {0, 1, 2, 5, 6, 13, 14, 29, 30, 61, 62, 125, 126, 253, 254, 255};
  const std::string alphabet = XAlphabet(false);
  const auto* a = reinterpret_cast<const uint8_t*>(alphabet.data());
  mkdata::DetRandom rng(37);
  for (int round = 0; round < 40; ++round) {
    mkdata::Lw2BitWriter writer;
    size_t produced = 0;
    const int numbers = rng.Range(1, 24);
    for (int i = 0; i < numbers; ++i) {
      // A back-reference needs something to point at, so the stream always starts with a literal.
      if (produced > 0 && rng.Below(6) == 0) {
        const uint64_t length = rng.Below(5);
        // Gives a distance from 1 to `produced`, so it never reaches before the first byte.
        writer.PutNumber(256 + 1 + rng.Below(static_cast<uint32_t>(produced)));
        writer.PutNumber(length);
        // Keeps the count in step with the decoder, which copies three bytes more than the length
        // number says.
        produced += length + 3;
      } else {
        writer.PutNumber(kLiterals[rng.Below(std::size(kLiterals))]);
        produced += 1;
      }
    }
    const std::string packed = writer.Finish();
    // Runs from no input at all up to the whole stream, both included. The bytes behind the cut
    // are still in memory, so a decoder that used them would differ from the reference in status
    // or count.
    for (size_t cut = 0; cut <= packed.size(); ++cut) {
      for (size_t size = 0; size <= produced; ++size) {
        SCOPED_TRACE(testing::Message() << "round " << round << ", cut " << cut << ", size " << size);
        const auto* p = reinterpret_cast<const uint8_t*>(packed.data());
        // The guard starts right at `size`, so a group of literals written past a short output
        // changes it.
        std::string fast(size + 16, '\xCD');
        std::string slow(size, '\0');
        const Lw2Result r = Lw2Unpack(p, cut, a, reinterpret_cast<uint8_t*>(fast.data()), size);
        const Lw2Result ref = orvex::test::ReferenceLw2Unpack(p, cut, a, reinterpret_cast<uint8_t*>(slow.data()), size);
        ASSERT_EQ(ref.status, r.status);
        ASSERT_EQ(ref.produced, r.produced);
        ASSERT_EQ(slow.substr(0, ref.produced), fast.substr(0, r.produced));
        ASSERT_EQ(std::string(16, '\xCD'), fast.substr(size));
      }
    }
  }
}

}  // namespace
