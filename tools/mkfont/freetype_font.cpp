/*
 * Draws characters of a font file with FreeType, either into the cells of a whole font image or as
 * one line of text. RenderFontImage opens a Renderer, gathers the report over the code set, then
 * passes WriteFontImage a callback that picks a character for each key and draws it.
 * RenderTextLine works apart from Renderer with its own library and face, and measures the line
 * before drawing it. Both use SingleByteSource for single bytes and DecodeCp932 for double-byte
 * codes.
 */
#include "tools/mkfont/freetype_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "graphics/text/font.h"
#include "tools/mkfont/font_image.h"

namespace mkfont {

namespace {

// The voiced and semi-voiced katakana of single bytes 0xE0..0xF9: ga gi gu
// ge go, za .. zo, da .. do, ba pa bi pi bu pu be pe bo po, vu.
constexpr char32_t kVoicedKana[26] = {
    0x30AC, 0x30AE, 0x30B0, 0x30B2, 0x30B4, 0x30B6, 0x30B8, 0x30BA, 0x30BC, 0x30BE, 0x30C0, 0x30C2, 0x30C5,
    0x30C7, 0x30C9, 0x30D0, 0x30D1, 0x30D3, 0x30D4, 0x30D6, 0x30D7, 0x30D9, 0x30DA, 0x30DC, 0x30DD, 0x30F4,
};

// Bytes 0xA1 to 0xDF map in order onto the half-width forms: 0xB1 gives U+FF71. Bytes outside the
// three ranges give 0, which Draw leaves blank and RenderTextLine reports as an error.
char32_t SingleByteSource(uint8_t b) {
  if (b >= 0x20 && b <= 0x7E) return b;
  if (b >= 0xA1 && b <= 0xDF) return 0xFF61 + (b - 0xA1);
  if (b >= 0xE0 && b <= 0xF9) return kVoicedKana[b - 0xE0];
  return 0;
}

// Owns the FreeType library and face. Open must succeed before the other methods are called, since
// they use face_ unchecked.
class Renderer {
 public:
  // The face goes first because closing the library also destroys the faces that belong to it. The
  // null checks cover an Open that failed halfway.
  ~Renderer() {
    if (face_ != nullptr) FT_Done_Face(face_);
    if (library_ != nullptr) FT_Done_FreeType(library_);
  }

  bool Open(const std::string& path, std::string* error) {
    if (FT_Init_FreeType(&library_) != 0 || FT_New_Face(library_, path.c_str(), 0, &face_) != 0) {
      *error = "cannot read font " + path;
      return false;
    }
    return true;
  }

  // Gives the row of the baseline counted from the top of the cell. The descender is negative in
  // font units, so subtracting it gives the full height: 880 and -120 in a 20-pixel cell give
  // 17.6, rounded to 18.
  int Baseline(int c) const {
    const double ascender = face_->ascender;
    const double descender = face_->descender;
    return static_cast<int>(std::lround(c * ascender / (ascender - descender)));
  }

  // FreeType gives index 0 for a character the font's map lacks.
  bool Has(char32_t cp) const { return FT_Get_Char_Index(face_, cp) != 0; }

  // Draws cp into a w x c cell of levels; `squeeze` halves the width.
  void Draw(char32_t cp, int w, int c, bool squeeze, uint8_t* levels) {
    if (cp == 0) return;
    // Glyphs arrive grouped by size, so remembering the last one avoids setting it again for each
    // glyph.
    if (size_ != c) {
      FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(c));
      size_ = c;
    }
    // The matrix is in 16.16 fixed point: 0x8000 is 0.5 across and 0x10000 is 1.0 down.
    FT_Matrix half{0x8000, 0, 0, 0x10000};
    FT_Set_Transform(face_, squeeze ? &half : nullptr, nullptr);
    const FT_UInt index = FT_Get_Char_Index(face_, cp);
    const bool ok = index != 0 && FT_Load_Glyph(face_, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) == 0;
    // The transform stays with the face after a load, so it is cleared before the early return
    // below.
    FT_Set_Transform(face_, nullptr, nullptr);
    if (!ok) return;
    const FT_GlyphSlot slot = face_->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    // A blank character such as the space has an empty bitmap and leaves the cell as it is.
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.width == 0 || bm.rows == 0) return;
    const int bw = static_cast<int>(bm.width);
    const int bh = static_cast<int>(bm.rows);
    int x0 = slot->bitmap_left;
    // bitmap_top counts upwards from the baseline while rows count downwards, hence the
    // subtraction.
    int y0 = Baseline(c) - slot->bitmap_top;
    // Ink that would leave the cell moves back inside when it fits.
    if (bw <= w) x0 = std::clamp(x0, 0, w - bw);
    // With c = 20 and 18 rows, a start at row 4 moves to row 2. A taller bitmap keeps its place
    // and is clipped in the loop.
    if (bh <= c) y0 = std::clamp(y0, 0, c - bh);
    for (int y = 0; y < bh; ++y) {
      const int ty = y0 + y;
      if (ty < 0 || ty >= c) continue;
      // Rows are pitch bytes apart, which can differ from the bitmap's width.
      const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
      for (int x = 0; x < bw; ++x) {
        const int tx = x0 + x;
        if (tx < 0 || tx >= w) continue;
        const int v = row[x];
        // Adding 127 rounds to the nearest level: 128 gives 2047 / 255 = 8, and 255 gives 15.
        const int level = (v * 15 + 127) / 255;
        uint8_t& out = levels[ty * w + tx];
        out = static_cast<uint8_t>(std::max<int>(out, level));
      }
    }
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  // The pixel size now set on the face; 0 before the first draw.
  int size_ = 0;
};

}  // namespace

// image and error must not be null, while report may be, and is filled only on success. When the
// final check fails, *image already holds the rejected bytes.
bool RenderFontImage(const std::string& ttf_path, std::string* image, RenderReport* report, std::string* error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(ttf_path, ec)) {
    *error = "font not found: " + ttf_path + " (install fonts-ipafont-gothic)";
    return false;
  }
  Renderer renderer;
  if (!renderer.Open(ttf_path, error)) return false;
  RenderReport r;
  for (int kind = 0; kind < 3; ++kind)
    r.baselines[kind] = renderer.Baseline(kFontCellHeights[static_cast<size_t>(kind)]);
  for (uint16_t code : FontCodeSet()) {
    if (IsUserDefinedCode(code)) {
      ++r.user_defined;
      continue;
    }
    ++r.standard;
    const char32_t cp = DecodeCp932(code);
    if (!renderer.Has(cp)) {
      // Only U+2211 has a substitute. Another missing character is listed with U+0000 and its cell
      // stays blank, because Draw finds no glyph for it.
      const char32_t substitute = cp == U'\u2211' ? U'\u03A3' : 0;
      char line[64];
      std::snprintf(line, sizeof(line), "0x%04X U+%04X -> U+%04X", code, static_cast<unsigned>(cp),
                    static_cast<unsigned>(substitute));
      r.substitutions.push_back(line);
    }
  }
  *image = WriteFontImage(
      [&](int kind, bool double_byte, int, uint16_t key, uint8_t* levels) {
        const int c = kFontCellHeights[static_cast<size_t>(kind)];
        if (!double_byte) {
          const auto b = static_cast<uint8_t>(key);
          // Keys from 0xE0 up map to full-width kana, so they are squeezed to fit a cell half as
          // wide as it is high.
          renderer.Draw(SingleByteSource(b), c / 2, c, b >= 0xE0, levels);
          return;
        }
        // User-defined codes without a picture do not get here, as WriteFontImage skips them; the
        // others fall through to CP932.
        char32_t cp = UserDefinedGlyphSource(key);
        if (cp == 0) cp = DecodeCp932(key);
        // This must make the same choice as the reporting loop above, or the report would no
        // longer match the image.
        if (!renderer.Has(cp) && cp == U'\u2211') cp = U'\u03A3';
        renderer.Draw(cp, c, c, false, levels);
      },
      true);
  if (!ValidateFontImage(reinterpret_cast<const uint8_t*>(image->data()), image->size())) {
    *error = "the rendered font image fails the program's font check";
    return false;
  }
  if (report != nullptr) *report = r;
  return true;
}

// The first pass over the characters adds up the advances to size the box, and the second draws
// into it. *out is not touched until the text has been decoded and found in the font.
bool RenderTextLine(const std::string& ttf_path, std::string_view cp932, int pixel_size, TextCoverage* out,
                    std::string* error) {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  const auto done = [&] {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  };
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, ttf_path.c_str(), 0, &face) != 0) {
    *error = "cannot read font " + ttf_path;
    done();
    return false;
  }
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size));
  std::vector<char32_t> chars;
  for (size_t i = 0; i < cp932.size(); ++i) {
    const auto b = static_cast<uint8_t>(cp932[i]);
    char32_t cp = 0;
    // These are the CP932 lead bytes, so 0xE0 to 0xF9 start a pair here and never reach the voiced
    // kana of SingleByteSource.
    if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
      // A lead byte with nothing after it ends the text without an error.
      if (i + 1 >= cp932.size()) break;
      cp = DecodeCp932(static_cast<uint16_t>(b << 8 | static_cast<uint8_t>(cp932[i + 1])));
      ++i;
    } else {
      cp = SingleByteSource(b);
    }
    if (cp == 0 || FT_Get_Char_Index(face, cp) == 0) {
      *error = "a character of the text is not in the font";
      done();
      return false;
    }
    chars.push_back(cp);
  }
  // FreeType metrics are in 1/64 pixel: 1280 >> 6 is 20. The descender is negative and is turned
  // into a positive depth.
  const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
  const int descender = static_cast<int>(-(face->size->metrics.descender >> 6));
  int width = 0;
  for (char32_t cp : chars) {
    if (FT_Load_Char(face, cp, FT_LOAD_DEFAULT) == 0) width += static_cast<int>(face->glyph->advance.x >> 6);
  }
  // The minimum of 1 gives an empty text a box one pixel wide with zero coverage.
  out->w = std::max(1, width);
  out->h = std::max(1, ascender + descender);
  out->levels.assign(static_cast<size_t>(out->w) * static_cast<size_t>(out->h), 0);
  int pen = 0;
  for (char32_t cp : chars) {
    if (FT_Load_Char(face, cp, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
      for (int y = 0; y < static_cast<int>(bm.rows); ++y) {
        const int ty = ascender - slot->bitmap_top + y;
        for (int x = 0; x < static_cast<int>(bm.width); ++x) {
          const int tx = pen + slot->bitmap_left + x;
          // Ink may reach past the advance box, for example with a negative left bearing, and is
          // cut off there.
          if (tx < 0 || ty < 0 || tx >= out->w || ty >= out->h) continue;
          uint8_t& level = out->levels[static_cast<size_t>(ty) * static_cast<size_t>(out->w) + static_cast<size_t>(tx)];
          // Neighbouring glyphs can overlap, so the stronger coverage is kept.
          level = std::max(level, bm.buffer[y * bm.pitch + x]);
        }
      }
    }
    // The pen also moves past glyphs without ink, so spaces keep their width. A glyph that fails
    // to load is skipped above without moving the pen.
    pen += static_cast<int>(slot->advance.x >> 6);
  }
  done();
  return true;
}

std::string CountsLine(const RenderReport& report) {
  std::string line = std::to_string(report.standard + report.user_defined) +
                     " codes: " + std::to_string(report.standard) + " standard, " +
                     std::to_string(report.user_defined) + " user-defined; " +
                     std::to_string(report.substitutions.size()) + " substituted";
  // The bracketed list is left out when nothing was substituted, so the line then ends after the
  // count.
  if (!report.substitutions.empty()) {
    line += " (";
    for (size_t i = 0; i < report.substitutions.size(); ++i) line += (i ? ", " : "") + report.substitutions[i];
    line += ")";
  }
  return line;
}

}  // namespace mkfont
