// The sound fixtures shared by the tests, the fuzz targets, the sample
// data kit and the tools: bank containers, the evidence streams and bank,
// and the fuzz seeds of the bank and Vorbis targets.
#pragma once

#include <string>
#include <vector>

#include "tools/mkdata/writers/sound/bank_writer.h"

namespace mkdata {

// A ".whd" or ".wbd" file: "_HBW"/"_DBW", "0000", the total size, the block.
std::string BankContainer(bool header, const std::string& block);

// a.ogg: 48 kHz stereo, 3 s, LOOP=48000.
std::string FixtureOgg();
// loop.hvs: an HWVS 48 kHz stereo sine of 2.5 s whose loop section (from
// 0.5 s) holds whole periods.
std::string FixtureLoopHvs();
inline constexpr uint32_t kFixtureLoopStart = 24000;
// The test bank: cue 0 a looping wave with an intro, cue 1 a two-layer
// one-shot, cue 2 a 3-D mono cue.
BuiltBank FixtureTestBank();

// Seeds: the fuzz targets' own and the files the sample kit writes.
std::vector<std::string> BankFuzzSeeds();
std::vector<std::string> VorbisFuzzSeeds();

}  // namespace mkdata
