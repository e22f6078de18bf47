// The portrait cache.
#pragma once

// 1 or 0.
int CreatePortraitCache();
