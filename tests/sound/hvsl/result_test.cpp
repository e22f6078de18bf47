// The sound library's result codes: each has its own name, and a value
// that is no code has none.
#include "sound/hvsl/result.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace hvsl {
namespace {

TEST(HvslResult, EveryCodeHasItsOwnName) {
  const struct {
    int32_t code;
    const char* name;
  } cases[] = {{kHvslOk, "HvslOk"},
               {kHvslNotInitialized, "HvslNotInitialized"},
               {kHvslInUse, "HvslInUse"},
               {kHvslNotOpen, "HvslNotOpen"},
               {kHvslNoResource, "HvslNoResource"},
               {kHvslInvalidArgument, "HvslInvalidArgument"},
               {kHvslInvalidHandle, "HvslInvalidHandle"},
               {kHvslNoFreeRequest, "HvslNoFreeRequest"},
               {kHvslAlreadyOpen, "HvslAlreadyOpen"},
               {kHvslOpenFailed, "HvslOpenFailed"},
               {kHvslFileError, "HvslFileError"}};
  // Collects the codes seen so far, so that two names sharing one value are noticed.
  std::set<int32_t> codes;
  for (const auto& c : cases) {
    // Must stop the test on null, because the next line builds a std::string from the pointer and
    // that is undefined for null.
    ASSERT_NE(HvslResultName(c.code), nullptr) << c.code;
    EXPECT_EQ(std::string(HvslResultName(c.code)), c.name);
    // insert reports false in second when the value is already in the set, so a duplicate code
    // fails under the name of the later entry.
    EXPECT_TRUE(codes.insert(c.code).second) << c.name;
  }
  // Values outside the table give a null pointer, not an empty or generic name, so callers have to
  // check before printing.
  for (const int32_t other : {1, -11, -10000}) EXPECT_EQ(HvslResultName(other), nullptr) << other;
}

}  // namespace
}  // namespace hvsl
