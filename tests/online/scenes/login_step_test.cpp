// The online mode's first steps over the scripted steps: the calls in order
// for each outcome, and the createUserData request of a first login.
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/byte_order.h"
#include "online/scenes/login_step.h"
#include "tests/online/scenes/support/scripted_online_steps.h"

namespace orvex::test {
namespace {

// A machine with a brand string, NT 10.0 workstation and 8 GiB.
class Machine : public IEnvironmentProvider {
 public:
  bool HasCpuid() override { return true; }
  // Leaf 0x80000000 answers the highest extended leaf, 0x80000004, which announces the three brand
  // leaves. Any leaf outside those answers zeros.
  CpuidRegisters Cpuid(uint32_t leaf) override {
    if (leaf == 0x80000000u) return {0x80000004u, 0, 0, 0};
    if (leaf >= 0x80000002u && leaf <= 0x80000004u) {
      CpuidRegisters r{};
      // Each brand leaf carries 16 of the 48 bytes. Leaf 0x80000003 copies bytes 16 to 31, which
      // hold " 3.0GHz" and then zeros, because the text has 23 characters.
      std::memcpy(&r, kBrand + 16 * (leaf - 0x80000002u), 16);
      return r;
    }
    return {0, 0, 0, 0};
  }
  bool GetVersionExtended(OsVersionAnswer* answer) override {
    *answer = {kVersionPlatformNt, 10, 0, kVersionWorkstation};
    return true;
  }
  bool GetVersionPlain(OsVersionAnswer* answer) override { return GetVersionExtended(answer); }
  Wow64Answer QueryWow64() override { return Wow64Answer::kEmulated; }
  bool QueryMemory(MemoryAnswer* answer) override {
    *answer = {true, 8ull << 30, 0};
    return true;
  }
  static constexpr char kBrand[48] = "Sample Processor 3.0GHz";
};

class LoginStepTest : public ::testing::Test {
 protected:
  online::OnlineUserRecord record_{};
  Machine machine_;
};

TEST_F(LoginStepTest, OutcomesAndTheirCalls) {
  // Expected in every row, also when Login itself fails; each row's tail holds what follows.
  const std::vector<std::string> head = {"ResetRpcTimeoutError", "Login 1"};
  struct Row {
    const char* failing;
    uint8_t status;
    int result;
    int abort;
    std::vector<std::string> tail;
  };
  // A status of 1 skips the creation and 0 leads to it. Of the failures, only RunGetInitData
  // raises abort; the others just return 0.
  const Row rows[] = {
      {"", 1, 1, 0, {"RunGetInitData", "RunGetUserDataStatus"}},
      {"Login", 1, 0, 0, {"Logout"}},
      {"RunGetInitData", 1, 0, 1, {"RunGetInitData"}},
      {"RunGetUserDataStatus", 0, 0, 0, {"RunGetInitData", "RunGetUserDataStatus"}},
      {"RunCreateUserData", 0, 0, 0, {"RunGetInitData", "RunGetUserDataStatus", "RunCreateUserData 272"}},
      {"", 0, 1, 0, {"RunGetInitData", "RunGetUserDataStatus", "RunCreateUserData 272"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.failing) + " status " + std::to_string(r.status));
    ScriptedOnlineSteps steps;
    if (*r.failing) steps.Fail(r.failing);
    // The record is shared by all rows, so the status of the row before is cleared. The hook then
    // writes this row's status during the step, and LoginStep can see it only after asking.
    record_.data_status[0] = 0;
    steps.OnStep("RunGetUserDataStatus", [&] { record_.data_status[0] = r.status; });
    int abort = 0;
    EXPECT_EQ(online::LoginStep(&abort, record_, machine_), r.result);
    EXPECT_EQ(abort, r.abort);
    std::vector<std::string> want = head;
    want.insert(want.end(), r.tail.begin(), r.tail.end());
    EXPECT_EQ(steps.calls(), want);
  }
}

// A first login sends the machine's report: the processor name, zero
// filled, then OS kind, bitness and memory, little-endian.
TEST_F(LoginStepTest, CreateUserDataSendsTheEnvironmentReport) {
  ScriptedOnlineSteps steps;
  ASSERT_EQ(1, online::EnsureOnlineUserData(record_, machine_));
  const std::vector<uint8_t>& bytes = steps.last_request();
  // 260 bytes of name plus three 4-byte integers make 272, the size in the call list above.
  ASSERT_EQ(bytes.size(), 272u);
  // The string ends at the first NUL, so the loop below checks bytes 23 to 259 for zeros.
  const std::string name(reinterpret_cast<const char*>(bytes.data()));
  EXPECT_EQ(name, Machine::kBrand);
  for (size_t i = name.size(); i < 260; ++i) ASSERT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(byte_order::LoadLeI32(bytes.data() + 260), 0) << "NT 10.0 is not in the OS table";
  EXPECT_EQ(byte_order::LoadLeI32(bytes.data() + 264), kWow64Emulated);
  // The report counts memory in MiB: 8 GiB, 8 << 30 bytes, becomes 8192.
  EXPECT_EQ(byte_order::LoadLeI32(bytes.data() + 268), 8192);
}

}  // namespace
}  // namespace orvex::test
