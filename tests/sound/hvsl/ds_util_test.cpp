// The driver description reader and its buffers.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/audio/sink.h"
#include "sound/hvsl/ds_util.h"
#include "tests/foundation/system_test_support.h"

namespace hvsl {
namespace {

namespace pa = platform::audio;

// Checks how the string buffer reuses its block and how the device description is read, with the
// driver side replaced by a PropertySetForTesting. Hook copies a case's behaviour into behaviour_
// before it installs the address, and the destructor removes that address while the member still
// exists. The last test installs no hook and reads the description of an output opened on a
// ManualSink.
class DsUtilTest : public testing::Test {
 protected:
  DsUtilTest() : system_(&orvex::test::kProgramSystemParams) {}
  ~DsUtilTest() override { pa::SetPropertySetForTesting(nullptr); }
  void Hook(const pa::PropertySetForTesting& p) {
    behaviour_ = p;
    pa::SetPropertySetForTesting(&behaviour_);
  }
  orvex::test::ScopedSystem system_;
  pa::PropertySetForTesting behaviour_;
};

TEST_F(DsUtilTest, StrBufKeepsOrReplacesItsBlock) {
  CHvslStrBuf s;
  EXPECT_STREQ(s.c_str(), "");
  s.Assign("twelve chars");
  // Capacity counts the terminator: 12 characters and a zero make 13.
  EXPECT_EQ(s.capacity(), 13u);
  const char* block = s.data();
  s.Assign("short");
  // A shorter text reuses the block, and the null text below only empties the string without
  // giving up capacity.
  EXPECT_EQ(s.data(), block);
  EXPECT_EQ(s.capacity(), 13u);
  EXPECT_STREQ(s.c_str(), "short");
  s.Assign(nullptr);
  EXPECT_STREQ(s.c_str(), "");
  EXPECT_EQ(s.capacity(), 13u);
  s.Assign("a rather longer text than before");
  EXPECT_EQ(s.capacity(), 33u);
  EXPECT_STREQ(s.c_str(), "a rather longer text than before");
  EXPECT_EQ(system_->allocator()->GetBlockTag(s.data())->category, hvgl::kAllocCategoryGame);
}

TEST_F(DsUtilTest, LongDescriptionIsReadInTheSecondAttempt) {
  pa::PropertySetForTesting p;
  p.type = pa::DIRECTSOUNDDEVICE_TYPE_VXD;
  p.description = std::string(300, 'x');
  Hook(p);
  CHvslDSUtil util;
  CHvslDSUtil::SDeviceDescData data;
  const pa::GUID id{9, 8, 7, {6, 5, 4, 3, 2, 1, 0, 0}};
  ASSERT_EQ(util.GetDeviceDescription(&id, &data), pa::S_OK);
  ASSERT_NE(data.data(), nullptr);
  // The comparison is strict: besides the fixed record and the 300 characters there must be room
  // for at least a terminator.
  EXPECT_GT(data.capacity(), sizeof(CHvslDSUtil::DescriptionRecord) + 300);
  EXPECT_EQ(data.data()->Type, pa::DIRECTSOUNDDEVICE_TYPE_VXD);
  EXPECT_EQ(std::string(data.data()->Description), p.description);
  EXPECT_STREQ(data.data()->Module, "sdl2");
  EXPECT_STREQ(data.data()->Interface, "");
}

TEST_F(DsUtilTest, FailuresLeaveNoBlock) {
  struct Case {
    const char* name;
    pa::PropertySetForTesting p;
  } cases[] = {
      {"size below the fixed part", {false, pa::DIRECTSOUNDDEVICE_TYPE_WDM, "", 20, false}},
      {"no property set", {true, pa::DIRECTSOUNDDEVICE_TYPE_WDM, "", -1, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Hook(c.p);
    CHvslDSUtil util;
    CHvslDSUtil::SDeviceDescData data;
    // In both cases failure must return E_FAIL and leave data with neither block nor capacity, so
    // a caller can tell from data alone that nothing was read.
    EXPECT_EQ(util.GetDeviceDescription(nullptr, &data), pa::E_FAIL);
    EXPECT_EQ(data.data(), nullptr);
    EXPECT_EQ(data.capacity(), 0u);
  }
}

TEST_F(DsUtilTest, DefaultDescriptionNamesTheOpenOutput) {
  pa::ManualSink sink;
  pa::SetSinkForTesting(&sink);
  pa::IDirectSound8* ds = nullptr;
  pa::CreateDirectSound8(&ds);
  ASSERT_EQ(ds->Initialize(nullptr), pa::S_OK);
  // The testing sink is cleared before the read, so the expected name comes from the output that
  // ds holds open. That is why ds is released last.
  pa::SetSinkForTesting(nullptr);
  CHvslDSUtil util;
  CHvslDSUtil::SDeviceDescData data;
  ASSERT_EQ(util.GetDeviceDescription(nullptr, &data), pa::S_OK);
  EXPECT_STREQ(data.data()->Description, "manual: test output");
  EXPECT_EQ(data.data()->Type, pa::DIRECTSOUNDDEVICE_TYPE_WDM);
  ds->Release();
}

}  // namespace
}  // namespace hvsl
