// The settings file "sdata.ovx" in the save folder: a 16-byte header text
// followed by the settings record, 368 bytes in all. The program keeps one
// image of it; ReadSystemDataFile fills the image from the file (or with the
// defaults) and WriteSystemDataFile stores it. The record moves between the
// image and g_game through Get/SetSavedConfigRecord
// (game_config_services.h, where the file operations are declared).
#pragma once

#include <cstddef>

#include "data/resources/game_config.h"

inline constexpr char kSystemDataFileName[] = "sdata.ovx";
// Written beside the file first, then renamed over it.
inline constexpr char kSystemDataTempFileName[] = "sdata.ovx.tmp";
// Where a settings file that could not be used is kept (once: a later one
// replaces it) before a save writes over it.
inline constexpr char kSystemDataSetAsideFileName[] = "sdata.ovx.bad";

inline constexpr std::size_t kSystemDataHeaderSize = 16;
// The 15 characters "VENDARIKOSQX   " (three trailing blanks) and a NUL.
inline constexpr char kSystemDataHeader[kSystemDataHeaderSize] = "VENDARIKOSQX   ";

struct SystemDataImage {
  char header[kSystemDataHeaderSize];
  GameConfigRecord config;
};
static_assert(sizeof(SystemDataImage) == 368);
static_assert(offsetof(SystemDataImage, config) == 16);
static_assert(std::has_unique_object_representations_v<SystemDataImage>, "no padding bytes");

// The image becomes the header and the default record (a zeroed record
// given SetConfigDefaults).
void ResetSystemData();

// True when the 16 bytes at a and b are equal.
bool IsSame16Bytes(const void* a, const void* b);

// The file's operations, declared in game_config_services.h:
//
//   ReadSystemDataFile: resets the image, then reads the file. True when all
//     368 bytes arrived and the header matches; the image then holds them.
//     A file that cannot be opened (missing, or no file system) is written
//     with the defaults; a short or foreign file is left on disk as it is
//     and the defaults stay in the image. False in these cases.
//   WriteSystemDataFile: writes the image to "sdata.ovx.tmp" in the save
//     folder, checks that all 368 bytes went out, closes it and renames it
//     over "sdata.ovx". Any failure after the open is logged as
//     "failed(err [%d]) to write %s\n" (the file system's error code, -28
//     for a failed rename, and the file's path) and leaves the old file as
//     it was.
