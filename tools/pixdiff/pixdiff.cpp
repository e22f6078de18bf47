// orvex-pixdiff: pixel comparisons of the smoke runs' window captures and
// headless frames (PNG files), for tools/smoke/lib/widget_demo.sh and
// tools/smoke/lib/ui.sh.
//
//   orvex-pixdiff ae A B [WxH+X+Y [WxH+X+Y]]
//       Prints the number of pixels that differ between pictures A and B
//       (any of red, green, blue or alpha), over the whole pictures or in
//       the region given, clipped to them; exit 0. With two regions, the
//       first of A against the second of B, pixel for pixel: they must be
//       of one size once clipped (the pictures need not be).
//   orvex-pixdiff colours A [WxH+X+Y]
//       Prints the number of distinct colours (red, green, blue and alpha)
//       of picture A, or of the region given, clipped to it; exit 0.
//   orvex-pixdiff agree A B
//       Exit 0 when A and B are one picture and not all black, else 1.
//
// Exit 2, with a message and no count, for a wrong argument, a file that
// cannot be read as a PNG, pictures of different sizes, a region that
// misses the pictures or two regions of different sizes: a script that
// reads the count gets none and fails its check.
//
// The program is built without the sanitizers of its tree and links only
// libpng: a run reads two 1280 x 720 captures in a few milliseconds, where
// an ImageMagick run takes a third of a second of processor time, and the
// smoke runs make hundreds of them.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // R, G, B, A bytes; alpha 0xFF for RGB files
};

struct PngError {
  std::string message;
};

void OnError(png_structp png, png_const_charp text) {
  static_cast<PngError*>(png_get_error_ptr(png))->message = text;
  png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

bool ReadPicture(const char* path, Picture* out) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "orvex-pixdiff: cannot open %s\n", path);
    return false;
  }
  PngError error;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, OnError, OnWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    std::fclose(file);
    std::fprintf(stderr, "orvex-pixdiff: out of memory\n");
    return false;
  }
  Picture result;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    std::fprintf(stderr, "orvex-pixdiff: %s: %s\n", path, error.message.c_str());
    return false;
  }
  png_init_io(png, file);
  png_set_user_limits(png, 16384, 16384);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  result.width = static_cast<int>(png_get_image_width(png, info));
  result.height = static_cast<int>(png_get_image_height(png, info));
  if (png_get_rowbytes(png, info) != static_cast<size_t>(result.width) * 4) png_error(png, "unexpected row layout");
  result.pixels.resize(static_cast<size_t>(result.width) * static_cast<size_t>(result.height));
  rows.resize(static_cast<size_t>(result.height));
  for (int y = 0; y < result.height; ++y) {
    rows[static_cast<size_t>(y)] =
        reinterpret_cast<png_bytep>(result.pixels.data() + static_cast<size_t>(y) * result.width);
  }
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  *out = std::move(result);
  return true;
}

bool ReadPair(const char* a_path, const char* b_path, Picture* a, Picture* b) {
  if (!ReadPicture(a_path, a) || !ReadPicture(b_path, b)) return false;
  if (a->width != b->width || a->height != b->height) {
    std::fprintf(stderr, "orvex-pixdiff: %s is %dx%d, %s is %dx%d\n", a_path, a->width, a->height, b_path, b->width,
                 b->height);
    return false;
  }
  return true;
}

struct Region {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // [x0, x1) x [y0, y1)
};

// "WxH+X+Y" clipped to a width x height picture; false when malformed or
// when nothing of it lies on the picture.
bool ParseRegion(const char* text, int width, int height, Region* region) {
  int w = 0, h = 0, x = 0, y = 0, end = 0;
  if (std::sscanf(text, "%dx%d+%d+%d%n", &w, &h, &x, &y, &end) != 4 || text[end] != '\0' || w <= 0 || h <= 0 || x < 0 ||
      y < 0) {
    std::fprintf(stderr, "orvex-pixdiff: not a region WxH+X+Y: %s\n", text);
    return false;
  }
  region->x0 = x;
  region->y0 = y;
  region->x1 = static_cast<int>(std::min<long>(static_cast<long>(x) + w, width));
  region->y1 = static_cast<int>(std::min<long>(static_cast<long>(y) + h, height));
  if (region->x0 >= region->x1 || region->y0 >= region->y1) {
    std::fprintf(stderr, "orvex-pixdiff: region %s lies outside the %dx%d pictures\n", text, width, height);
    return false;
  }
  return true;
}

int Usage() {
  std::fputs(
      "usage: orvex-pixdiff ae A.png B.png [WxH+X+Y [WxH+X+Y]]\n       orvex-pixdiff agree A.png B.png\n"
      "       orvex-pixdiff colours A.png [WxH+X+Y]\n",
      stderr);
  return 2;
}

int Colours(int argc, char** argv) {
  Picture a;
  if (!ReadPicture(argv[2], &a)) return 2;
  Region region{0, 0, a.width, a.height};
  if (argc == 4 && !ParseRegion(argv[3], a.width, a.height, &region)) return 2;
  std::vector<uint32_t> seen;
  seen.reserve(static_cast<size_t>(region.x1 - region.x0) * static_cast<size_t>(region.y1 - region.y0));
  for (int y = region.y0; y < region.y1; ++y) {
    const auto row = a.pixels.begin() + static_cast<std::ptrdiff_t>(y) * a.width;
    seen.insert(seen.end(), row + region.x0, row + region.x1);
  }
  std::sort(seen.begin(), seen.end());
  std::printf("%zu\n", static_cast<size_t>(std::unique(seen.begin(), seen.end()) - seen.begin()));
  return 0;
}

// Region `from` of A against region `to` of B, pixel for pixel.
int TwoRegions(const Picture& a, const Picture& b, const char* from_text, const char* to_text) {
  Region from, to;
  if (!ParseRegion(from_text, a.width, a.height, &from) || !ParseRegion(to_text, b.width, b.height, &to)) return 2;
  if (from.x1 - from.x0 != to.x1 - to.x0 || from.y1 - from.y0 != to.y1 - to.y0) {
    std::fprintf(stderr, "orvex-pixdiff: regions %s and %s are of different sizes on the pictures\n", from_text,
                 to_text);
    return 2;
  }
  long differing = 0;
  for (int dy = 0; dy < from.y1 - from.y0; ++dy) {
    const size_t row_a = static_cast<size_t>(from.y0 + dy) * static_cast<size_t>(a.width);
    const size_t row_b = static_cast<size_t>(to.y0 + dy) * static_cast<size_t>(b.width);
    for (int dx = 0; dx < from.x1 - from.x0; ++dx) {
      differing +=
          a.pixels[row_a + static_cast<size_t>(from.x0 + dx)] != b.pixels[row_b + static_cast<size_t>(to.x0 + dx)];
    }
  }
  std::printf("%ld\n", differing);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    Usage();
    return 0;
  }
  if (argc >= 3 && argc <= 4 && !std::strcmp(argv[1], "colours")) return Colours(argc, argv);
  const bool ae = argc >= 4 && argc <= 6 && !std::strcmp(argv[1], "ae");
  const bool agree = argc == 4 && !std::strcmp(argv[1], "agree");
  if (!ae && !agree) return Usage();
  Picture a, b;
  // Two regions: the pictures may be of different sizes.
  if (argc == 6) return ReadPicture(argv[2], &a) && ReadPicture(argv[3], &b) ? TwoRegions(a, b, argv[4], argv[5]) : 2;
  if (!ReadPair(argv[2], argv[3], &a, &b)) return 2;
  Region region{0, 0, a.width, a.height};
  if (argc == 5 && !ParseRegion(argv[4], a.width, a.height, &region)) return 2;
  long differing = 0;
  uint32_t colour = 0;
  for (int y = region.y0; y < region.y1; ++y) {
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(a.width);
    for (int x = region.x0; x < region.x1; ++x) {
      const uint32_t p = a.pixels[row + static_cast<size_t>(x)];
      differing += p != b.pixels[row + static_cast<size_t>(x)];
      colour |= p;
    }
  }
  if (agree) {
    // Red, green and blue: an all-black capture is a window not drawn yet.
    uint8_t bytes[4];
    std::memcpy(bytes, &colour, 4);
    return differing == 0 && (bytes[0] | bytes[1] | bytes[2]) != 0 ? 0 : 1;
  }
  std::printf("%ld\n", differing);
  return 0;
}
