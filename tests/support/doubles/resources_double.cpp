// Start-up frame image.
#include "app/not_yet_present/startup_frame_image.h"
#include "tests/support/doubles/doubles.h"

// Loads no image; the entry is the call's only effect.
void LoadStartupFrameImage() { orvex::test::RecordDoubleCall("LoadStartupFrameImage"); }
