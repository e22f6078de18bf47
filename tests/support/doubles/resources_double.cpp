// Atlas, scratch surfaces, portrait cache and start-up frame image.
#include <string>

#include "app/not_yet_present/image_part_atlas.h"
#include "app/not_yet_present/portrait_cache.h"
#include "app/not_yet_present/scratch_surfaces.h"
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

int CreateImagePartAtlas() { return Creator("CreateImagePartAtlas"); }

int LoadImageGroup(int group) {
  RecordDoubleCall("LoadImageGroup " + std::to_string(group));
  return 1;
}

int CreateScratchSurfaces() { return Creator("CreateScratchSurfaces"); }
int CreatePortraitCache() { return Creator("CreatePortraitCache"); }
void LoadStartupFrameImage() { RecordDoubleCall("LoadStartupFrameImage"); }
