// Fixture movies: flat-coloured WMV files whose every frame carries its own
// frame number as a code strip, so a reader can tell which frame a player
// shows. Encoded with wmv2 video and wmav2 audio in ASF, bit-exact: the same
// parameters give the same bytes on every run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mkmovie {

struct MovieSpec {
  int width = 320;
  int height = 180;
  int fps = 15;
  int length_ms = 6000;
  // Segment boundaries in ms (ascending); the background colour and the
  // tone change at each. Empty: one segment.
  std::vector<int> boundaries_ms;
  bool video = true;
  bool audio = true;
};

// Bumped whenever the bytes the writer makes for a movie description change
// (cache keys).
constexpr int kWriterVersion = 1;

// The segment that frame time `ms` falls in: the number of boundaries at or
// below it, the first boundary 0 counting as none.
int SegmentAt(const MovieSpec& spec, int ms);

// Encodes the movie into `out` (the file's bytes). False with a reason in
// `error` when the movie's description is out of range (sizes 16..4096,
// even; 1..60 fps; length 1 ms..1 hour; at least one stream) or the encoder
// fails.
bool EncodeMovie(const MovieSpec& spec, std::string* out, std::string* error);

// A short text naming the FFmpeg library versions the writer links, for
// cache keys.
std::string CodecLibraryVersions();

}  // namespace mkmovie
