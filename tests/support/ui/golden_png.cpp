/*
 * Turns a packed 0xAARRGGBB frame into an 8-bit PNG on disk. WriteGoldenPng checks the frame's
 * size and opens the file, Palette settles between indexed and RGB output, and WriteFile owns the
 * libpng structs while WriteBody emits the image. An empty palette is the signal for RGB all the
 * way down. A libpng error travels from OnError back to the setjmp in WriteFile, which reports it
 * as false plus a message.
 */
#include "tests/support/ui/golden_png.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <map>
#include <memory>

namespace orvex::test {
namespace {

struct FileCloser {
  void operator()(FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};

// The error pointer is the string WriteFile gave to png_create_write_struct. libpng requires that
// this handler never return, hence the jump.
void OnError(png_structp png, png_const_charp message) {
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  if (text != nullptr) *text = message;
  png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

// The frame's colours in ascending order, when there are at most 256.
std::vector<uint32_t> Palette(const std::vector<uint32_t>& frame) {
  std::vector<uint32_t> colours;
  // No masked colour can equal this value, so the first pixel is always looked up.
  uint32_t last = 0xFFFFFFFFu;
  for (const uint32_t p : frame) {
    const uint32_t c = p & 0xFFFFFFu;
    // Runs of one colour skip the linear search below.
    if (c == last) continue;
    last = c;
    if (std::find(colours.begin(), colours.end(), c) != colours.end()) continue;
    // A 257th colour would not fit an 8-bit index.
    if (colours.size() == 256) return {};
    colours.push_back(c);
  }
  // Sorting makes the indices depend on the set of colours, not on where each first appears.
  std::sort(colours.begin(), colours.end());
  return colours;
}

// Rows are written through `rows`; libpng errors leave through longjmp.
void WriteBody(png_structp png, png_infop info, FILE* file, const std::vector<uint32_t>& frame, int w, int h,
               const std::vector<uint32_t>& palette, std::vector<png_byte>& row) {
  png_init_io(png, file);
  png_set_compression_level(png, 9);
  const bool indexed = !palette.empty();
  // Indices are names, not levels: differences between them compress worse
  // than the indices themselves.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, indexed ? PNG_FILTER_NONE : PNG_ALL_FILTERS);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
               indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  std::vector<png_color> entries;
  std::map<uint32_t, png_byte> index;
  for (const uint32_t c : palette) {
    // The size before the push is the entry's position: colours 0x000000 and 0xFF0000 get indices
    // 0 and 1.
    index[c] = static_cast<png_byte>(entries.size());
    entries.push_back({static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8), static_cast<png_byte>(c)});
  }
  // The palette must be set before png_write_info, which writes the chunks preceding the pixels.
  if (indexed) png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
  png_write_info(png, info);
  for (int y = 0; y < h; ++y) {
    const uint32_t* src = frame.data() + static_cast<size_t>(y) * w;
    png_byte* out = row.data();
    for (int x = 0; x < w; ++x) {
      const uint32_t p = src[x];
      if (indexed) {
        *out++ = index[p & 0xFFFFFFu];
      } else {
        *out++ = static_cast<png_byte>(p >> 16);
        *out++ = static_cast<png_byte>(p >> 8);
        *out++ = static_cast<png_byte>(p);
      }
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
}

// False with *message set on a libpng error.
bool WriteFile(FILE* file, const std::vector<uint32_t>& frame, int w, int h, const std::vector<uint32_t>& palette,
               std::string* message) {
  // A row 640 pixels wide takes 640 bytes indexed, 1920 as RGB.
  std::vector<png_byte> row(static_cast<size_t>(w) * (palette.empty() ? 3 : 1));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, message, OnError, OnWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // Also covers a failed write struct, since info is then null too.
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    *message = "out of memory";
    return false;
  }
  // Zero on the direct call; nonzero when OnError jumps back here with the message already stored.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  WriteBody(png, info, file, frame, w, h, palette, row);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WriteGoldenPng(const std::string& path, const std::vector<uint32_t>& frame, int w, int h, std::string* error) {
  // The sign checks come first, so the casts to size_t cannot wrap.
  if (w <= 0 || h <= 0 || frame.size() != static_cast<size_t>(w) * static_cast<size_t>(h)) {
    if (error != nullptr) *error = "not a whole frame";
    return false;
  }
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (file == nullptr) {
    if (error != nullptr) *error = "cannot create " + path;
    return false;
  }
  std::string message;
  if (!WriteFile(file.get(), frame, w, h, Palette(frame), &message)) {
    if (error != nullptr) *error = path + ": " + message;
    return false;
  }
  // Buffered bytes may fail to reach the disk only now, and FileCloser drops fclose's result.
  if (std::fflush(file.get()) != 0) {
    if (error != nullptr) *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace orvex::test
