// Portrait cache and start-up frame image.
#include <string>

#include "app/not_yet_present/portrait_cache.h"
#include "app/not_yet_present/startup_frame_image.h"
#include "tests/support/doubles/doubles.h"

using orvex::test::DoubleResult;
using orvex::test::RecordDoubleCall;

namespace {

int Creator(const char* name) {
  RecordDoubleCall(name);
  return DoubleResult(name);
}

}  // namespace

int CreatePortraitCache() { return Creator("CreatePortraitCache"); }
void LoadStartupFrameImage() { RecordDoubleCall("LoadStartupFrameImage"); }
