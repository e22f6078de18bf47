#include "graphics/text/font.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/byte_order.h"
#include "foundation/err_log.h"
#include "foundation/file.h"

namespace {

alignas(16) uint8_t g_font_buffer[kFontFileSize] = {};
uint32_t g_font_loads = 0;

bool IsLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// The record as the loaded buffer gives it for size 0.
void SelectLoaded(FontData* font) {
  ++g_font_loads;
  font->m_kind = -1;
  SelectFontSize(font, 0);
}

}  // namespace

bool ValidateFontImage(const uint8_t* bytes, size_t size) {
  if (bytes == nullptr || size != kFontFileSize) return false;
  if (byte_order::LoadLe32(bytes) != kFontCodeCount) return false;
  for (uint32_t i = 1; i < kFontCodeCount; ++i) {
    if (byte_order::LoadLe16(bytes + 4 + 2 * (i - 1)) >= byte_order::LoadLe16(bytes + 4 + 2 * i)) return false;
  }
  return true;
}

void LoadFontFile(FontData* font) {
  if (font == nullptr) return;
  // The buffer is cleared only where the font is refused: a file that is read
  // fills all of it, and clearing it first would touch 20 MB for nothing.
  CFile file;
  if (!file.OpenRead(kFontFileName, 0, FILE_LOC_INSTALL)) {
    std::memset(g_font_buffer, 0, sizeof(g_font_buffer));
  } else {
    const uint32_t size = file.GetSize();
    uint32_t done = 0;
    const bool read = size == kFontFileSize && file.Read(g_font_buffer, kFontFileSize, &done) && done == kFontFileSize;
    file.Close();
    if (!read || !ValidateFontImage(g_font_buffer, kFontFileSize)) {
      std::memset(g_font_buffer, 0, sizeof(g_font_buffer));
      const std::string line = std::string("bad font file ") + kFontFileName + "\n";
      g_err_log.Write(line.c_str());
    }
  }
  SelectLoaded(font);
}

bool LoadFontImageForTesting(const uint8_t* bytes, size_t size, FontData* font) {
  std::memset(g_font_buffer, 0, sizeof(g_font_buffer));
  const bool ok = ValidateFontImage(bytes, size);
  if (ok) std::memcpy(g_font_buffer, bytes, kFontFileSize);
  SelectLoaded(font);
  return ok;
}

const uint8_t* FontBuffer() { return g_font_buffer; }

uint32_t FontImageLoads() { return g_font_loads; }

void SelectFontSize(FontData* font, int kind) {
  if (font == nullptr || kind < 0 || kind > 2 || kind == font->m_kind) return;
  font->m_kind = kind;
  // Stored little-endian; the count and codes are decoded in place only on
  // little-endian hosts, which is what the build targets.
  font->m_code_count = byte_order::LoadLe32(g_font_buffer);
  font->m_p_codes = reinterpret_cast<const uint16_t*>(g_font_buffer + 4);
  font->m_p_single_glyphs = g_font_buffer + kFontSingleBlock[static_cast<size_t>(kind)];
  font->m_p_double_glyphs = g_font_buffer + kFontDoubleBlock[static_cast<size_t>(kind)];
}

CellSize GetFontCellSize(int kind, const FontData& font) {
  if (kind == -1) kind = font.m_kind;
  if (kind < 0 || kind > 2) return {};
  const int c = kFontCellHeights[static_cast<size_t>(kind)];
  return {c / 2, c};
}

int SingleGlyphIndex(uint8_t byte) {
  if (byte >= 0x20 && byte <= 0x7F) return byte - 0x20;
  if (byte >= 0xA0 && byte <= 0xF9) return byte - 0x40;
  return 32;
}

GlyphRef FindGlyph(uint16_t code, const FontData& font) {
  if (font.m_kind < 0 || font.m_kind > 2) return {nullptr, IsLeadByte(static_cast<uint8_t>(code)) ? 2 : 1};
  const auto kind = static_cast<size_t>(font.m_kind);
  const uint8_t low = static_cast<uint8_t>(code & 0xFF);
  if (IsLeadByte(low)) {
    const auto key = static_cast<uint16_t>((code << 8) | (code >> 8));
    // The table is validated ascending (or empty), so a binary search finds
    // what the half-interval start and upward scan would.
    const uint16_t* begin = font.m_p_codes;
    const uint16_t* end = begin + std::min(font.m_code_count, kFontCodeCount);
    const uint16_t* at = std::lower_bound(begin, end, key);
    const uint32_t index = (at != end && *at == key) ? static_cast<uint32_t>(at - begin) : 0;
    return {font.m_p_double_glyphs + size_t{index} * FontDoubleGlyphBytes(font.m_kind), 2};
  }
  const int index = SingleGlyphIndex(static_cast<uint8_t>(code >> 8));
  return {font.m_p_single_glyphs + static_cast<size_t>(index) * FontSingleGlyphBytes(static_cast<int>(kind)), 1};
}
