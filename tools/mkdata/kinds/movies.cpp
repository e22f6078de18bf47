// The movies of install/movie/: fixture WMV files whose frames carry their
// frame numbers (tools/mkmovie/), one per name of the program's movie table,
// with the names' exact case. Segment boundaries follow the tables the
// movie callbacks play from, so a segment shows its own background colour
// and tone.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/mkdata/producer.h"
#include "tools/mkmovie/movie_writer.h"

namespace {

const std::vector<int> kPlanFlagRows = {17250, 24350, 31450, 38550, 45650, 52750, 59850, 66950, 74050, 81150, 88250};
const std::vector<int> kVariant0Rows = {14650, 21350, 28150, 34850, 41550, 48350, 55050, 61750, 68550, 75250, 81950};
const std::vector<int> kVariant1Rows = {7650, 14350, 21150, 27850, 34550, 41350, 48050, 54750, 61550, 68250, 74600};
const std::vector<int> kDuelBoundaries = {0,     3150,  4339,  10126, 17803, 23654,  29262, 31517, 33532,
                                          35726, 38203, 43010, 47185, 49167, 51189,  54252, 56848, 60516,
                                          64987, 70041, 74915, 86841, 95842, 103251, 107283};

// The plan movies start with an intro before their first boundary: it is a
// segment of its own.
std::vector<int> WithIntro(const std::vector<int>& rows) {
  std::vector<int> boundaries = {0};
  boundaries.insert(boundaries.end(), rows.begin(), rows.end());
  return boundaries;
}

bool WriteMovie(mkdata::Context& ctx, const std::string& path, int width, int height, int length_ms,
                const std::vector<int>& boundaries) {
  mkmovie::MovieSpec spec;
  spec.width = width;
  spec.height = height;
  spec.length_ms = length_ms;
  spec.boundaries_ms = boundaries;
  std::string bytes;
  std::string error;
  if (!mkmovie::EncodeMovie(spec, &bytes, &error)) {
    std::fprintf(stderr, "mkdata: movies: %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return ctx.WriteInstallFile(path, bytes);
}

bool WriteMovies(mkdata::Context& ctx) {
  struct Pair {
    const char* stem;
    int length_ms;
    std::vector<int> boundaries;
  };
  const Pair pairs[] = {{"movie/Common/LOGO_company", 6000, {}},
                        {"movie/Common/LOGO_series", 6000, {}},
                        {"movie/Common/op", 6000, {}},
                        {"movie/Common/ed", 6000, {}},
                        {"movie/Strategy/MVS_01", 90000, WithIntro(kPlanFlagRows)},
                        {"movie/Battle/MVS_00", 84000, WithIntro(kVariant0Rows)},
                        {"movie/Battle/MVS_02", 76000, WithIntro(kVariant1Rows)},
                        {"movie/Battle/MVJ_00", 8000, {}},
                        {"movie/Battle/MVJ_01", 8000, {}}};
  bool first = true;
  for (const Pair& pair : pairs) {
    // Movie 0's high-quality file is 4:3, for the player's 16:9 crop.
    if (!WriteMovie(ctx, std::string(pair.stem) + "_High.wmv", first ? 320 : 480, first ? 240 : 270, pair.length_ms,
                    pair.boundaries) ||
        !WriteMovie(ctx, std::string(pair.stem) + "_Low.wmv", 320, 180, pair.length_ms, pair.boundaries))
      return false;
    first = false;
  }
  for (const char* duel :
       {"movie/Battle/MVI_MM.wmv", "movie/Battle/MVI_MF.wmv", "movie/Battle/MVI_FM.wmv", "movie/Battle/MVI_FF.wmv"}) {
    if (!WriteMovie(ctx, duel, 320, 180, 109000, kDuelBoundaries)) return false;
  }
  return true;
}

}  // namespace

ORVEX_MKDATA_PRODUCER("movies", 700, WriteMovies);
