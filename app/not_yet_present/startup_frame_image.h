// The start-up screens' frame images.
#pragma once

// Loads them when they are not loaded yet.
void LoadStartupFrameImage();
