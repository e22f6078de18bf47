// mkfont [--ttf PATH] --out FILE [--synthetic] [--preview PNG]
//
// Writes a font image for previews and inspection (the sample tree's font
// always comes from mkdata's font kind, through the same libraries):
// rendered from PATH (default: IPAGothic of fonts-ipafont-gothic), or with
// --synthetic the pattern font of the tests. The image goes to a temporary
// file, is checked with the program's own font check and is then renamed
// to FILE; the counts line is printed. --preview also draws sample lines
// in the three sizes through the program's own text area into a PNG.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/hvgl/memory_allocator.h"
#include "graphics/display/display_manager.h"
#include "graphics/text/font.h"
#include "graphics/text/glyph_render.h"
#include "graphics/text/text_area.h"
#include "platform/png.h"
#include "platform/sj.h"
#include "tools/mkfont/font_image.h"
#include "tools/mkfont/freetype_font.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: mkfont [--ttf PATH] --out FILE [--synthetic] [--preview PNG]\n");
  return 2;
}

// Sample lines in sizes 0, 1 and 2, plain on a dark panel and outlined on
// a light one, drawn from the checked image.
bool WritePreview(const std::string& image, const std::string& path) {
  constexpr int kW = 1024, kH = 560;
  std::vector<uint8_t> memory(8u << 20);
  hvgl::CMemoryAllocator heap;
  COrvexDisplayManager manager;
  if (!heap.Initialize(memory.data(), static_cast<int>(memory.size()), 4, 4, 16)) return false;
  g_p_display_manager = &manager;
  const bool ok = [&] {
    if (!LoadFontImageForTesting(reinterpret_cast<const uint8_t*>(image.data()), image.size(), &manager.m_font) ||
        CreateGlyphScratchSurfaces(&heap) == 0) {
      return false;
    }
    COrvexSurface canvas;
    if (canvas.Create(kW, kH, &heap) == 0) return false;
    canvas.FillRect({0, 0, kW, kH / 2}, 0xFF202830);
    canvas.FillRect({0, kH / 2, kW, kH - kH / 2}, 0xFFD8D0C0);
    canvas.m_flags |= kSurfaceGlyphRenderer;
    const char* lines[] = {
        "ABC abc 0123 !?#&",
        "吾輩は猫である。名前はまだ無い。「漢字」、（括弧）…"_sj,
        "ｱｲｳｴｵ ｶﾞｷﾞｸﾞ ﾊﾟﾋﾟﾌﾟ ＡＢＣ ０１２"_sj,
    };
    int y = 8;
    for (int panel = 0; panel < 2; ++panel) {
      for (int size = 0; size < 3; ++size) {
        CTextArea area(&canvas);
        area.SetFontSize(size);
        area.SetStyle(panel == 0 ? 0 : 7);
        area.SetClipRect({8, y, kW - 16, kH - y});
        area.m_wrap = 0;
        area.DrawString(size == 2 ? lines[1] : lines[static_cast<size_t>(size) * 2]);
        y += area.m_cell_h + 12;
      }
      y = kH / 2 + 8;
    }
    std::string error;
    if (!platform::WritePng(path, canvas.m_pixels, kW, kH, canvas.m_pitch, platform::PngAlpha::kDrop, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return false;
    }
    std::printf("wrote %s %dx%d\n", path.c_str(), kW, kH);
    return true;
  }();
  ReleaseGlyphScratchSurfaces();
  g_p_display_manager = nullptr;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::string ttf = mkfont::kDefaultTtf;
  std::string out;
  bool synthetic = false;
  std::string preview;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::printf("usage: mkfont [--ttf PATH] --out FILE [--synthetic] [--preview PNG]\n");
      return 0;
    }
    if (!std::strcmp(argv[i], "--ttf") && i + 1 < argc) {
      ttf = argv[++i];
    } else if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
      out = argv[++i];
    } else if (!std::strcmp(argv[i], "--synthetic")) {
      synthetic = true;
    } else if (!std::strcmp(argv[i], "--preview") && i + 1 < argc) {
      preview = argv[++i];
    } else {
      return Usage();
    }
  }
  if (out.empty()) return Usage();

  std::string image;
  std::string line;
  if (synthetic) {
    image = mkfont::MakePatternFont();
    line = "7832 codes: pattern font";
  } else {
    mkfont::RenderReport report;
    std::string error;
    if (!mkfont::RenderFontImage(ttf, &image, &report, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 2;
    }
    line = mkfont::CountsLine(report);
  }
  const std::string temp = out + ".tmp";
  {
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    file.write(image.data(), static_cast<std::streamsize>(image.size()));
    if (!file) {
      std::fprintf(stderr, "cannot write %s\n", temp.c_str());
      return 1;
    }
  }
  std::ifstream back(temp, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(back)), std::istreambuf_iterator<char>());
  std::error_code ec;
  if (!ValidateFontImage(reinterpret_cast<const uint8_t*>(written.data()), written.size())) {
    std::fprintf(stderr, "%s fails the font check\n", temp.c_str());
    std::filesystem::remove(temp, ec);
    return 1;
  }
  std::filesystem::rename(temp, out, ec);
  if (ec) {
    std::fprintf(stderr, "cannot rename %s: %s\n", temp.c_str(), ec.message().c_str());
    return 1;
  }
  std::printf("%s\n", line.c_str());
  if (!preview.empty() && !WritePreview(written, preview)) return 1;
  return 0;
}
