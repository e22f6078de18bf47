// The shared scratch surfaces.
#pragma once

// 1 or 0.
int CreateScratchSurfaces();
