/*
 * Converts between 0xAARRGGBB pixels and PNG files with libpng. Both directions create the libpng
 * structs with OnPngError as handler and a local string for its message, then arm setjmp. From
 * there a libpng error jumps back to that point, where the structs are freed and false is returned
 * with the message passed on.
 */
#include "platform/png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

namespace platform {
namespace {

struct FileCloser {
  void operator()(FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

// libpng reports through longjmp: the message is kept for the caller.
void OnPngError(png_structp png, png_const_charp message) {
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  if (text != nullptr) *text = message;
  // libpng requires its error handler never to return.
  png_longjmp(png, 1);
}
// Without a handler libpng would print warnings to stderr.
void OnPngWarning(png_structp, png_const_charp) {}

// The rows, after the header; libpng errors leave through longjmp.
void WriteBody(png_structp png, png_infop info, FILE* file, const uint32_t* pixels, int width, int height, int pitch_px,
               int channels, std::vector<png_byte>& row) {
  png_init_io(png, file);
  png_set_compression_level(png, 6);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    // pitch_px counts pixels, not bytes, and may exceed width; the padding is skipped.
    const uint32_t* src = pixels + static_cast<size_t>(y) * pitch_px;
    png_byte* out = row.data();
    for (int x = 0; x < width; ++x) {
      // Shifts, not memory order, pick the channels: 0x80FF4020 is written as FF 40 20, then 80
      // when alpha is kept.
      const uint32_t p = src[x];
      *out++ = static_cast<png_byte>(p >> 16);
      *out++ = static_cast<png_byte>(p >> 8);
      *out++ = static_cast<png_byte>(p);
      if (channels == 4) *out++ = static_cast<png_byte>(p >> 24);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
}

// Returns false with *message set on a libpng error.
bool WriteFile(FILE* file, const uint32_t* pixels, int width, int height, int pitch_px, int channels,
               std::string* message) {
  // Allocated ahead of setjmp and passed down, because a jump out of WriteBody would skip its
  // destructor there. 100 RGB pixels need 300 bytes.
  std::vector<png_byte> row(static_cast<size_t>(width) * channels);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, message, OnPngError, OnPngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    *message = "out of memory";
    return false;
  }
  // setjmp returns 0 at first and 1 when OnPngError jumps here; *message is set by then.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  WriteBody(png, info, file, pixels, width, height, pitch_px, channels, row);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height, int pitch_px, PngAlpha alpha,
              std::string* error) {
  if (pixels == nullptr || width <= 0 || height <= 0 || pitch_px < width) {
    SetError(error, "bad picture size");
    return false;
  }
  File file(std::fopen(path.c_str(), "wb"));
  if (file == nullptr) {
    SetError(error, "cannot open " + path + " for writing");
    return false;
  }
  std::string message;
  if (!WriteFile(file.get(), pixels, width, height, pitch_px, alpha == PngAlpha::kKeep ? 4 : 3, &message)) {
    SetError(error, path + ": " + message);
    return false;
  }
  // Buffered bytes may reach the system only now, and FileCloser ignores the result of fclose, so
  // a full disk has to be caught here.
  if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
    SetError(error, "cannot write " + path);
    return false;
  }
  return true;
}

bool ReadPng(const std::string& path, PngImage* image, std::string* error) {
  if (image == nullptr) return false;
  File file(std::fopen(path.c_str(), "rb"));
  if (file == nullptr) {
    SetError(error, "cannot open " + path);
    return false;
  }
  std::string message;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, OnPngError, OnPngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    SetError(error, "out of memory");
    return false;
  }
  // Everything a longjmp may leave behind lives outside the guarded part.
  PngImage result;
  std::vector<png_byte> all;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    SetError(error, path + ": " + message);
    return false;
  }
  png_init_io(png, file.get());
  // Has to precede png_read_info, which turns down larger pictures. At the limit the decoded bytes
  // take 16384 x 16384 x 4 = 1 GiB.
  png_set_user_limits(png, 16384, 16384);
  png_read_info(png, info);
  // These transforms bring each colour type to four 8-bit channels: palette and low-depth grey are
  // expanded, 16 bits cut to 8, grey becomes RGB, and files without alpha get 0xFF.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  // Makes the info struct describe the transformed rows, which png_get_rowbytes below depends on.
  png_read_update_info(png, info);
  result.width = static_cast<int>(png_get_image_width(png, info));
  result.height = static_cast<int>(png_get_image_height(png, info));
  const size_t row_bytes = png_get_rowbytes(png, info);
  // Guards the 4-byte steps below: a picture 100 wide must give 400. png_error jumps to the setjmp
  // above.
  if (row_bytes != static_cast<size_t>(result.width) * 4) png_error(png, "unexpected row layout");
  all.resize(row_bytes * static_cast<size_t>(result.height));
  rows.resize(static_cast<size_t>(result.height));
  for (int y = 0; y < result.height; ++y) rows[static_cast<size_t>(y)] = all.data() + row_bytes * y;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  // Past this point nothing calls libpng, so no jump can happen. The pixels are built in result
  // first, and *image stays as it was on failure.
  png_destroy_read_struct(&png, &info, nullptr);
  result.pixels.resize(static_cast<size_t>(result.width) * result.height);
  for (size_t i = 0; i < result.pixels.size(); ++i) {
    const png_byte* p = all.data() + 4 * i;
    // Inverse of WriteBody: bytes FF 40 20 80 become 0x80FF4020.
    result.pixels[i] = uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  }
  *image = std::move(result);
  return true;
}

}  // namespace platform
