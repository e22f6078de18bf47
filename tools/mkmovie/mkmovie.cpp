// mkmovie --read-codes FILE...
// mkmovie --preview MOVIE --at MS --out PNG
//
// Inspection of fixture movies (the sample tree's movies always come from
// mkdata's movies kind): --read-codes prints the frame number that each
// frame of a movie shows, one "ms code" line per frame, or, for a PNG
// (a screenshot crop whose top-left is the movie's), one line with its
// code (-1 when none is readable). --preview writes the frame shown at MS
// as a PNG.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/png.h"
#include "tools/mkmovie/frame_code.h"

namespace {

constexpr const char* kUsage =
    "usage: mkmovie --read-codes FILE...\n       mkmovie --preview MOVIE --at MS --out PNG\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

bool EndsWith(const std::string& text, const char* tail) {
  const size_t n = std::strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

int ReadCodes(int argc, char** argv) {
  int status = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string path = argv[i];
    std::string error;
    if (EndsWith(path, ".png") || EndsWith(path, ".PNG")) {
      platform::PngImage image;
      if (!platform::ReadPng(path, &image, &error)) {
        std::fprintf(stderr, "mkmovie: %s\n", error.c_str());
        status = 1;
        continue;
      }
      const int code = mkmovie::ReadFrameCode(reinterpret_cast<const uint8_t*>(image.pixels.data()), image.width,
                                              image.height, image.width * 4);
      std::printf("%s %d\n", path.c_str(), code);
      continue;
    }
    std::vector<mkmovie::CodedFrame> frames;
    if (!mkmovie::ReadMovieCodes(path, &frames, &error)) {
      std::fprintf(stderr, "mkmovie: %s\n", error.c_str());
      status = 1;
      continue;
    }
    for (const auto& frame : frames) std::printf("%lld %d\n", static_cast<long long>(frame.pts_ms), frame.code);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc >= 3 && std::strcmp(argv[1], "--read-codes") == 0) return ReadCodes(argc, argv);
  if (argc == 7 && std::strcmp(argv[1], "--preview") == 0 && std::strcmp(argv[3], "--at") == 0 &&
      std::strcmp(argv[5], "--out") == 0) {
    char* end = nullptr;
    const long long ms = std::strtoll(argv[4], &end, 10);
    if (!*argv[4] || *end || ms < 0) return Usage();
    std::vector<uint8_t> bgra;
    int width = 0;
    int height = 0;
    std::string error;
    if (!mkmovie::DecodeFrameAt(argv[2], ms, &bgra, &width, &height, &error) ||
        !platform::WritePng(argv[6], reinterpret_cast<const uint32_t*>(bgra.data()), width, height, width,
                            platform::PngAlpha::kDrop, &error)) {
      std::fprintf(stderr, "mkmovie: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  return Usage();
}
