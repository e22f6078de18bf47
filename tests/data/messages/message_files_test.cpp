// Message files: which names load as which file, refused files beside good
// ones, the event file, and the sample set.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/sj.h"
#include "tests/data/messages/message_test_support.h"

namespace orvex::test {
namespace {

// Writes message files into a test install folder, creates the message manager over them and reads
// texts back by id. A file's index comes from the two digits in its name and covers 5000 ids, so
// message 3 of file 12 has id 60003. Files must be written before Create, which picks them up. The
// tests cover names, duplicates, the limit on files, damaged images, the event file kept in memory
// and a sample set.
class MessageFilesTest : public MessageTest {};

// A file whose message 3 says `text` and that has ten messages.
std::string TenMessageFile(const std::string& text) {
  std::vector<std::string> m(10, std::string("\x05\x05\x05", 3));
  m[3] = text + std::string("\x05\x05\x05", 3);
  return RawMessageFile(m);
}

TEST_F(MessageFilesTest, NamesGiveFileIndexesAndOthersAreSkipped) {
  WriteMessageFile("OVXMSG00.OVX", PackMessageFile(TenMessageFile("zero")));
  WriteMessageFile("OVXMSG12.OVX", PackMessageFile(TenMessageFile("twelve")));
  WriteMessageFile("ovxmsg07.ovx", PackMessageFile(TenMessageFile("seven")));
  WriteMessageFile("OVXMSGab.OVX", PackMessageFile(TenMessageFile("letters")));
  WriteMessageFile("OVXMSG1.OVX", PackMessageFile(TenMessageFile("short")));
  // A folder with a valid file name must not be taken for a message file, so id 25003, message 3
  // of index 5, stays empty.
  tree_.MakeDir(std::string(kInstallFolder) + "Msg/OVXMSG05.OVX");
  ASSERT_NE(nullptr, Create());
  EXPECT_EQ("zero", Text(3));
  EXPECT_EQ("twelve", Text(60003));
  EXPECT_EQ("seven", Text(35003));
  EXPECT_EQ("", Text(25003));
  EXPECT_EQ("", Text(4999));                      // past the file's ten messages
  EXPECT_EQ(4, g_message_manager->file_count());  // three files and the event file
}

// Upper case sorts before lower case in byte order, so OVXMSG03.OVX comes first. The test needs a
// file system that tells the two names apart; elsewhere they would be one file.
TEST_F(MessageFilesTest, OfTwoFilesWithOneIndexTheFirstNameWins) {
  WriteMessageFile("OVXMSG03.OVX", PackMessageFile(TenMessageFile("upper")));
  WriteMessageFile("ovxmsg03.ovx", PackMessageFile(TenMessageFile("lower")));
  ASSERT_NE(nullptr, Create());
  EXPECT_EQ("upper", Text(15003));
}

// Writes indexes 0 to 30, which is 31 files. Index 30 is left out, so id 150003 is empty, and the
// count of 31 is thirty files plus the event file.
TEST_F(MessageFilesTest, ThirtyFilesLoadAndTheThirtyFirstIsSkipped) {
  for (int i = 0; i <= 30; ++i) {
    WriteMessageFile(msgc::MessageFileName(i), PackMessageFile(TenMessageFile("f" + std::to_string(i)), true));
  }
  ASSERT_NE(nullptr, Create());
  EXPECT_EQ("f0", Text(3));
  EXPECT_EQ("f29", Text(29 * 5000 + 3));
  EXPECT_EQ("", Text(30 * 5000 + 3));
  EXPECT_EQ(31, g_message_manager->file_count());
}

// Highest byte first: 284 becomes 00 00 01 1C. The braces build the string from four characters,
// so zero bytes are kept.
std::string Be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A stored container whose record claims the given sizes.
std::string StoredImage(const std::string& data, uint32_t stored, uint32_t unpacked) {
  std::string s(16, '\0');
  for (int v = 0; v < 256; ++v) s.push_back(static_cast<char>(v));
  return s + Be32(stored) + Be32(unpacked) + Be32(284) + data;
}

// Each damaged image is placed as file 1 beside a good file 0, which must still load. The offset
// case holds one message whose offset, 0x1000, lies far beyond its nine bytes; it is the one image
// that may load, with its ids answered as empty.
TEST_F(MessageFilesTest, MalformedFilesAreRefusedAndTheGoodOneStillLoads) {
  const std::string good = PackMessageFile(TenMessageFile("good"));
  const std::string packed = PackMessageFile(RawMessageFile(std::vector<std::string>(40, "some text \x05\x05\x05")));
  struct Case {
    const char* name;
    std::string image;
  } cases[] = {
      {"short image", std::string(200, '\0')},
      {"truncated packed stream", packed.substr(0, packed.size() - 20)},
      {"unpacked size of 4 GiB", StoredImage("abc", 3, 0xFFFFFFF0u)},
      {"count larger than the table", PackMessageFile(std::string("\x10\x00\x06\x00\x00\x00", 6), true)},
      {"offsets past the end", PackMessageFile(std::string("\x01\x00\x00\x10\x00\x00\x05\x05\x05", 9), true)},
      {"larger than 512 KiB", StoredImage(std::string(600 * 1024, 'a'), 600 * 1024, 600 * 1024)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The manager and the log are cleared for each case. Every damaged image has the same file
    // name, so a line left from an earlier case would satisfy the search below.
    DestroyMessageManager();
    TakeLog();
    WriteMessageFile("OVXMSG00.OVX", good);
    WriteMessageFile("OVXMSG01.OVX", c.image);
    ASSERT_NE(nullptr, Create());
    EXPECT_EQ("good", Text(3));
    EXPECT_EQ("", Text(5003));
    // A file that loads but holds a bad offset answers its ids as missing.
    const int loaded = g_message_manager->file_count();
    // Three means the good file, the damaged one and the event file. Two means the damaged file
    // was refused, and then the log has to name it.
    if (loaded == 3) {
      EXPECT_EQ(std::string(c.name), "offsets past the end");
    } else {
      EXPECT_EQ(2, loaded);
      bool logged = false;
      for (const std::string& line : TakeLog()) logged = logged || line.find("OVXMSG01.OVX") != std::string::npos;
      EXPECT_TRUE(logged);
    }
  }
}

// The event file alone is not enough to make a manager, and asking for a text without one must
// give an empty string.
TEST_F(MessageFilesTest, WithoutAnyFileThereIsNoManagerAndTextsAreEmpty) {
  EXPECT_EQ(nullptr, Create());
  EXPECT_EQ(nullptr, g_message_manager);
  EXPECT_EQ("", Text(3));
}

// The event file answers at id 495000, which is 99 * 5000. Each SetText replaces the previous
// text, a text of 2000 characters is cut to 1017, and an empty one clears it.
TEST_F(MessageFilesTest, EventFileHoldsTheLastText) {
  WriteMessageFile("OVXMSG00.OVX", PackMessageFile(TenMessageFile("x")));
  ASSERT_NE(nullptr, Create());
  EXPECT_EQ("", Text(495000));
  g_message_manager->event_file()->SetText("hello");
  EXPECT_EQ("hello", Text(495000));
  const std::string long_text(2000, 'a');
  g_message_manager->event_file()->SetText(long_text.c_str());
  EXPECT_EQ(std::string(1017, 'a'), Text(495000));
  g_message_manager->event_file()->SetText("");
  EXPECT_EQ("", Text(495000));
}

// The environment variable is required and its absence fails the test, while a missing Msg folder
// only skips it.
TEST_F(MessageFilesTest, TheSampleSetLoadsWithTheProgramsPoolSize) {
  const char* sample = std::getenv("ORVEX_SAMPLE_DIR");
  ASSERT_NE(nullptr, sample);
  const std::string msg = std::string(sample) + "/install/Msg";
  if (!std::filesystem::exists(msg)) GTEST_SKIP() << "no sample messages at " << msg;
  for (const auto& e : std::filesystem::directory_iterator(msg)) {
    std::string bytes;
    {
      // Binary mode keeps the bytes unchanged; any newline translation would damage a packed file.
      std::ifstream in(e.path(), std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    WriteMessageFile(e.path().filename().string(), bytes);
  }
  ASSERT_NE(nullptr, Create());
  // All six ids lie between 5000 and 9999, so they come from file 1. Each text must be non-empty
  // and must not contain the word MessageID.
  for (int32_t id : {5025, 5075, 5130, 5144, 6303, 6311}) {
    SCOPED_TRACE(id);
    const std::string text = Text(id);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(std::string::npos, text.find("MessageID"));
  }
}

}  // namespace
}  // namespace orvex::test
