// The resource cache: archived resources kept in memory as stored.
#pragma once

// 1 or 0.
int CreateResourceCache();
// Keeps resource `id` in the cache; its slot, or -1.
int PreloadResource(int id);
