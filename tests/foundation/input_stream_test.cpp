// Byte streams: the same cases over memory and over a file, the default
// Skip and Read of a stream that only reads bytes, and Open's refusals.
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "foundation/hvgl/input_stream.h"
#include "foundation/hvgl/system.h"
#include "tests/foundation/system_test_support.h"
#include "tests/support/temp_tree.h"

namespace {

using namespace hvgl;
using orvex::test::kProgramSystemParams;
using orvex::test::ScopedSystem;
using orvex::test::TempTree;

// Makes a stream over given bytes.
class MemoryStreams {
 public:
  // The stream reads the caller's block in place, so the bytes are first copied into data_, which
  // lives as long as the stream. A refused Open gives nullptr, which the tests assert against.
  IInputStream* Make(const std::string& bytes) {
    data_ = bytes;
    if (!stream_.Open(data_.data(), 0, static_cast<int>(data_.size()))) return nullptr;
    return &stream_;
  }

 private:
  std::string data_;
  CByteArrayInputStream stream_;
};

// Puts the bytes into a file of the temp tree and opens it through the file system, so the typed
// tests run unchanged over real file reads.
class FileStreams {
 public:
  IInputStream* Make(const std::string& bytes) {
    // Without a root the file stream cannot open; nullptr makes the test stop at its first
    // assertion.
    if (!system_.root()) return nullptr;
    // The counter gives each call a new file name, so a second Make does not write over the file
    // the stream still has open.
    std::string path = tree_.WriteFile("s" + std::to_string(++files_) + ".bin", bytes);
    if (!stream_.Open(path.c_str(), 0, 2, 0)) return nullptr;
    return &stream_;
  }

 private:
  // Members are destroyed in reverse order, so the tree outlives both the system and the stream
  // that use its files.
  TempTree tree_;
  ScopedSystem system_{&kProgramSystemParams};
  CSimpleFileInputStream stream_;  // closed before the system goes
  int files_ = 0;
};

template <class Maker>
class InputStreamTest : public ::testing::Test {
 protected:
  Maker maker_;
};

using Makers = ::testing::Types<MemoryStreams, FileStreams>;
// Each TYPED_TEST below is built and run once per maker, so both stream classes must give the same
// answers.
TYPED_TEST_SUITE(InputStreamTest, Makers);

const std::string kTen = "0123456789";

TYPED_TEST(InputStreamTest, ReadStopsAtTheEnd) {
  IInputStream* s = this->maker_.Make(kTen);
  ASSERT_NE(nullptr, s);
  // Leaves 2 of the 10 bytes, fewer than the next Read asks for.
  EXPECT_EQ(8u, s->Skip(8));
  uint8_t buffer[16];
  std::memset(buffer, '#', sizeof(buffer));
  // The second argument is an offset into the buffer: '8' and '9' land at index 3 and 4, and the
  // '#' around them shows that nothing else was written.
  EXPECT_EQ(2u, s->Read(buffer, 3, 5));
  EXPECT_EQ("###89###", std::string(reinterpret_cast<char*>(buffer), 8));
  uint8_t byte = '#';
  EXPECT_EQ(0, s->ReadByte(&byte));
  // A ReadByte that returns 0 leaves the caller's byte as it was.
  EXPECT_EQ('#', byte);
  EXPECT_EQ(0u, s->Read(buffer, 0, 5));
}

TYPED_TEST(InputStreamTest, SkipStopsAtTheEnd) {
  IInputStream* s = this->maker_.Make(kTen);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(7u, s->Skip(7));
  // Skip returns the bytes really passed over, here 10 - 7 = 3, and not the 100 asked for.
  EXPECT_EQ(3u, s->Skip(100));
  EXPECT_EQ(0u, s->Skip(1));
  uint8_t byte = 0;
  EXPECT_EQ(0, s->ReadByte(&byte));
}

TYPED_TEST(InputStreamTest, BytesComeInOrder) {
  IInputStream* s = this->maker_.Make(kTen);
  ASSERT_NE(nullptr, s);
  std::string got;
  uint8_t byte = 0;
  while (s->ReadByte(&byte) == 1) got += static_cast<char>(byte);
  EXPECT_EQ(kTen, got);
  EXPECT_EQ(0u, s->Skip(0));
}

TYPED_TEST(InputStreamTest, EmptyStream) {
  IInputStream* s = this->maker_.Make("");
  // An empty block or file is a valid stream that is at its end from the start; it is not a
  // refused Open.
  ASSERT_NE(nullptr, s);
  uint8_t buffer[4] = {};
  EXPECT_EQ(0u, s->Read(buffer, 0, 4));
  EXPECT_EQ(0u, s->Skip(4));
  EXPECT_EQ(0, s->ReadByte(buffer));
}

// Provides ReadByte only, so Skip and Read are the interface's own.
class ByteOnlyStream : public IInputStream {
 public:
  explicit ByteOnlyStream(std::string bytes) : bytes_(std::move(bytes)) {}
  int ReadByte(uint8_t* out) override {
    // Raised before the end is tested, so calls that return 0 are counted too.
    ++calls;
    if (position_ >= bytes_.size()) return 0;
    *out = static_cast<uint8_t>(bytes_[position_++]);
    return 1;
  }
  int calls = 0;

 private:
  std::string bytes_;
  size_t position_ = 0;
};

TEST(InputStreamDefaultsTest, SkipAndReadGoThroughReadByte) {
  ByteOnlyStream s("abcdef");
  EXPECT_EQ(2u, s.Skip(2));
  // The interface's own Skip makes one ReadByte call for each byte it passes.
  EXPECT_EQ(2, s.calls);
  uint8_t buffer[8];
  std::memset(buffer, '#', sizeof(buffer));
  // Position 2 is 'c', so "cde" goes to index 2 to 4 of the buffer.
  EXPECT_EQ(3u, s.Read(buffer, 2, 3));
  EXPECT_EQ("##cde###", std::string(reinterpret_cast<char*>(buffer), 8));
  // One byte is left: Read stores it and stops at the first failure.
  EXPECT_EQ(1u, s.Read(buffer, 0, 5));
  EXPECT_EQ('f', buffer[0]);
  EXPECT_EQ('#', buffer[1]);
  EXPECT_EQ(0u, s.Skip(10));
  // The stream is at its end, so ReadByte returns 0 before it would store a byte and the null
  // buffer is not written.
  EXPECT_EQ(0u, s.Read(nullptr, 0, 5));
  s.Close();  // does nothing
}

TEST(ByteArrayInputStreamTest, RefusedOpenKeepsTheOldBlock) {
  const char block[] = "abcdef";
  CByteArrayInputStream s;
  EXPECT_EQ(nullptr, s.data());
  ASSERT_TRUE(s.Open(block, 1, 4));  // "bcde"
  // Moves off the start, so that a refused Open which reset the position would be noticed below.
  EXPECT_EQ(1u, s.Skip(1));
  struct Case {
    const void* base;
    int offset;
    int size;
  };
  // One refusal each for a null base, a negative offset and a negative size. After each one the
  // block, its size and the position must be unchanged.
  for (const Case& c : {Case{nullptr, 0, 10}, Case{block, -1, 2}, Case{block, 0, -1}}) {
    EXPECT_FALSE(s.Open(c.base, c.offset, c.size));
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(block + 1), s.data());
    EXPECT_EQ(4, s.size());
    EXPECT_EQ(1, s.position());
  }
  uint8_t buffer[8] = {};
  // Four bytes less the one skipped leaves three, whatever larger count is asked for.
  EXPECT_EQ(3u, s.Read(buffer, 0, 8));
  EXPECT_EQ("cde", std::string(reinterpret_cast<char*>(buffer), 3));
  s.Close();
  EXPECT_EQ(nullptr, s.data());
  EXPECT_EQ(0, s.size());
  EXPECT_EQ(0u, s.Read(buffer, 0, 8));
}

TEST(SimpleFileInputStreamTest, OpenFailuresAndReopening) {
  TempTree tree;
  std::string path = tree.WriteFile("a.bin", kTen);
  CSimpleFileInputStream s;
  // No file system yet.
  EXPECT_FALSE(s.Open(path.c_str(), 0, 2, 0));
  ScopedSystem system(&kProgramSystemParams);
  ASSERT_NE(nullptr, system.root());
  EXPECT_FALSE(s.Open(tree.Path("missing.bin").c_str(), 0, 2, 0));
  EXPECT_EQ(0u, s.handle());
  // Reopening closes the file still open, so handles never run out. The
  // read bit is added to the mode (0 here).
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(s.Open(path.c_str(), 0, 2, 0)) << i;
  uint8_t byte = 0;
  // The last of the 40 opens starts at the first byte again.
  EXPECT_EQ(1, s.ReadByte(&byte));
  EXPECT_EQ('0', byte);
  // `s` is declared before the system and so outlives it; closing here returns the handle while
  // the system still runs.
  s.Close();
  EXPECT_EQ(0u, s.handle());
  // A closed stream answers like one at its end, with 0.
  EXPECT_EQ(0, s.ReadByte(&byte));
  EXPECT_EQ(0u, s.Skip(3));
}

}  // namespace
