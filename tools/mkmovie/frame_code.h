// The frame-number strip at the top-left of every fixture frame: square
// cells of 1/20 of the picture width, a white cell and a black cell (the
// sync pair), then 16 bits, most significant first, white for 1. A reader
// samples the cell centres, so the code survives scaling and a crop that
// keeps the top rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mkmovie {

constexpr int kCodeCellsAcross = 20;
constexpr int kCodeBits = 16;

// Draws `code` into a BGRA picture (`stride` in bytes).
void DrawFrameCode(uint8_t* bgra, int width, int height, int stride, int code);

// The code of a BGRA picture; -1 when the picture is too small or the sync
// pair is missing.
int ReadFrameCode(const uint8_t* bgra, int width, int height, int stride);

struct CodedFrame {
  int64_t pts_ms;  // from the first frame
  int code;
};

// Decodes every video frame of a movie file and reads its code. False with
// a reason when the file cannot be opened or has no video.
bool ReadMovieCodes(const std::string& path, std::vector<CodedFrame>* frames, std::string* error);

// Decodes the frame shown at `ms` (the last frame whose time is at or
// before it) into BGRA. False with a reason on failure.
bool DecodeFrameAt(const std::string& path, int64_t ms, std::vector<uint8_t>* bgra, int* width, int* height,
                   std::string* error);

}  // namespace mkmovie
