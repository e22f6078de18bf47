// mkfont [--ttf PATH] --out FILE [--synthetic]
//
// Writes a font image for previews and inspection (the sample tree's font
// always comes from mkdata's font kind, through the same libraries):
// rendered from PATH (default: IPAGothic of fonts-ipafont-gothic), or with
// --synthetic the pattern font of the tests. The image goes to a temporary
// file, is checked with the program's own font check and is then renamed
// to FILE; the counts line is printed.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "graphics/text/font.h"
#include "tools/mkfont/font_image.h"
#include "tools/mkfont/freetype_font.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: mkfont [--ttf PATH] --out FILE [--synthetic]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string ttf = mkfont::kDefaultTtf;
  std::string out;
  bool synthetic = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--ttf") && i + 1 < argc) {
      ttf = argv[++i];
    } else if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
      out = argv[++i];
    } else if (!std::strcmp(argv[i], "--synthetic")) {
      synthetic = true;
    } else if (!std::strcmp(argv[i], "--preview")) {
      std::fprintf(stderr, "mkfont: --preview is not yet present (it draws through the text area)\n");
      return 2;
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
  return 0;
}
