// sndtool: decode a stream to WAV, wrap Ogg in HWVS, list a bank, render a
// cue or a streamed sound to WAV.
//   sndtool decode FILE [--offset N] OUT.wav
//   sndtool wrap IN.ogg OUT.hvs --loop FRAMES [--no-loop] [--mask M]
//   sndtool bank-dump STEM
//   sndtool render-cue STEM --cue N OUT.wav
//   sndtool render-stream FILE [--loops N] [--fade-in MS --curve C] [--seconds S] OUT.wav
//   sndtool identify WAV [--from S --len S] [--channel left|right]
//   sndtool figures WAV [--change S] [--section S --from-number N --to-number N]
//                       [--voice S --voice-id N] [--fade S]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "foundation/hvgl/system.h"
#include "platform/audio/sink.h"
#include "platform/clock.h"
#include "platform/memory.h"
#include "sound/hvsl/device.h"
#include "sound/hvsl/effect_player.h"
#include "sound/hvsl/hwvs_mask.h"
#include "sound/hvsl/stream_player.h"
#include "sound/hvsl/vorbis_loader.h"
#include "tools/mkdata/writers/sound/hwvs_writer.h"
#include "tools/mkdata/writers/sound/tone_code.h"
#include "tools/mkdata/writers/sound/tone_identify.h"

namespace {

namespace pa = platform::audio;

// The usage: on standard error for a wrong argument (exit 2), on standard
// output for --help (exit 0).
int Usage(std::FILE* out = stderr) {
  std::fprintf(out,
               "usage: sndtool decode FILE [--offset N] OUT.wav\n"
               "       sndtool wrap IN.ogg OUT.hvs --loop FRAMES [--no-loop] [--mask M]\n"
               "       sndtool bank-dump STEM\n"
               "       sndtool render-cue STEM --cue N OUT.wav\n"
               "       sndtool render-stream FILE [--loops N] [--fade-in MS --curve C] [--seconds S] OUT.wav\n"
               "       sndtool identify WAV [--from S --len S] [--channel left|right]\n"
               "       sndtool figures WAV [--change S] [--section S --from-number N --to-number N]\n"
               "                           [--voice S --voice-id N] [--fade S]\n");
  return out == stderr ? 2 : 0;
}

// False means the file did not open. An empty file gives true and an empty string, so judging the
// content is left to the caller.
bool ReadAll(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Writes straight over any earlier file, unlike WriteDecodedWav with its .part file. A path that
// cannot be opened also gives false, since a write to an unopened stream leaves it in the failed
// state.
bool WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Positional arguments and --name value options.
struct Args {
  // Words that are neither an option nor an option's value, in command-line order. The commands
  // check how many there are before they use them by index.
  std::vector<std::string> positional;
  // Names keep their leading dashes, as in "--offset". Duplicates are all stored, but the lookups
  // below stop at the first match, so "--loops 2 --loops 5" reads as 2.
  std::vector<std::pair<std::string, std::string>> options;
  bool Has(const char* name) const {
    for (const auto& o : options) {
      if (o.first == name) return true;
    }
    return false;
  }
  // Gives an empty string both for an option that is absent and for one with an empty value; use
  // Has where the difference matters.
  std::string Text(const char* name) const {
    for (const auto& o : options) {
      if (o.first == name) return o.second;
    }
    return {};
  }
  // An absent or empty value gives the fallback, while text that does not begin with a number
  // gives 0 from strtod. Fractions are kept, so "1.25" is 1.25 s.
  double Seconds(const char* name, double fallback) const {
    const std::string text = Text(name);
    return text.empty() ? fallback : std::strtod(text.c_str(), nullptr);
  }
  // Base 0 lets the prefix choose the notation: "0x10" is 16, "010" is octal 8 and "10" is ten.
  // The fallback covers an absent option only; text without a number gives 0.
  long Get(const char* name, long fallback) const {
    for (const auto& o : options) {
      if (o.first == name) return std::strtol(o.second.c_str(), nullptr, 0);
    }
    return fallback;
  }
};

// `first` is the index of the first word after the command. Names are not checked here: an option
// that no command asks for is stored and has no effect.
Args Parse(int argc, char** argv, int first) {
  Args a;
  for (int i = first; i < argc; ++i) {
    const std::string s = argv[i];
    // The one option without a value. It must be tested before the general case, which would take
    // the next word, possibly a file name, as its value.
    if (s == "--no-loop") {
      a.options.emplace_back(s, "1");
    } else if (s.rfind("--", 0) == 0 && i + 1 < argc) {
      // The next word is taken whatever it looks like, so negative numbers work as values. A
      // "--name" that is the last word has no value to take and falls through to the positional
      // words, where it counts towards the number a command expects.
      a.options.emplace_back(s, argv[++i]);
    } else {
      a.positional.push_back(s);
    }
  }
  return a;
}

// The library's system object, over a block of its own.
class System {
 public:
  // The block is reserved before the body runs because CreateSystem builds the system inside it.
  // Commands declare their System ahead of the library objects they use, so it is destroyed after
  // them.
  System() : block_(platform::ReserveMemory(kSize)) {
    // Static, so the pointer handed to CreateSystem stays valid after the constructor returns.
    static constexpr hvgl::SystemParams kParams{0x60007, 17, 0, 1, 0, 0, nullptr};
    system_ = hvgl::CreateSystem(block_, kSize, &kParams);
  }
  // Releases until the library's global pointer no longer names this system, which also drops
  // references taken elsewhere. If creation failed the loop is skipped and the block alone goes
  // back.
  ~System() {
    while (system_ != nullptr && hvgl::g_hvgl_system == system_) hvgl::ReleaseResource(system_);
    // Must come last: the system lived in this block, and releasing it still touches that memory.
    platform::ReleaseMemory(block_, kSize);
  }

 private:
  // 8 MiB. The same size has to be given when reserving, creating and releasing, so all three use
  // this constant.
  static constexpr size_t kSize = 8u << 20;
  void* block_;
  hvgl::CDX9System* system_ = nullptr;
};

// A clock the tool moves by hand: 10 ms per update.
class StepClock : public platform::ClockSource {
 public:
  uint32_t NowMs() override { return now_; }
  // Sleeping moves the time forward and returns at once, so code that waits on this clock does not
  // hold the rendering up.
  void SleepMs(uint32_t ms) override { now_ += ms; }
  // A fixed date, so whatever reads the local time gets the same answer on each run.
  platform::LocalTime Now() override { return platform::LocalTime{2026, 1, 1, 0, 0, 0, 0, 4}; }
  void Advance(uint32_t ms) { now_ += ms; }

 private:
  uint32_t now_ = 1000;
};

// Holds a sound device together with its work memory and the sink it plays to. The sink is
// borrowed and must outlive this object, which is why the commands declare it first. get() is null
// when creation failed, and the commands test that before making a player.
class Device {
 public:
  explicit Device(pa::Sink* sink) {
    // The sink is installed before the device is created, so that the device finds it in place of
    // the system's output.
    pa::SetSinkForTesting(sink);
    desc_.window = static_cast<platform::WindowHandle>(1);
    desc_.sampleRate = 48000;
    const size_t size = hvsl::HvslGetDeviceWorkSize(&desc_);
    // The 16 spare bytes leave room for Aligned() to move the start up by at most 15 and still
    // have `size` bytes behind it. The resize has to come before Aligned() is called, since it may
    // move the storage.
    memory_.resize(size + 16);
    // A nonzero result is failure; the pointer is then forced to null so that get() reports it
    // whatever the call left there.
    if (hvsl::HvslCreateDevice(&device_, &desc_, Aligned(), size) != 0) device_ = nullptr;
  }
  ~Device() {
    // The device goes first, while its sink is still installed; the sink is taken out after that.
    // The work memory is a member and so is freed after both.
    hvsl::HvslDestroyDevice(device_);
    pa::SetSinkForTesting(nullptr);
  }
  hvsl::HvslSoundDevice* get() const { return device_; }

 private:
  void* Aligned() {
    // Rounds up to a multiple of 16: an address ending in 0x08 becomes 0x17 after adding 15, and
    // clearing the low four bits gives 0x10, 8 bytes further on. An address already aligned stays
    // as it is.
    return reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(memory_.data()) + 15) & ~uintptr_t{15});
  }
  hvsl::HvslDeviceDesc desc_;
  std::vector<uint8_t> memory_;
  hvsl::HvslSoundDevice* device_ = nullptr;
};

// Sizes `v` and returns the first 16-byte boundary in it, with at least `size` bytes after it. The
// pointer belongs to the vector: it dies with it or with the next resize, so a player built there
// must be destroyed before the vector goes.
void* Aligned16(std::vector<uint8_t>* v, size_t size) {
  v->resize(size + 16);
  return reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(v->data()) + 15) & ~uintptr_t{15});
}

// Writes the WAV as the loader decodes it, 64 KiB at a time: the header
// with the data size still 0, the samples, then the header again with the
// size. The file is written beside OUT as OUT.part and renamed over OUT at
// the end, so a failed decode or write leaves no half WAV and any earlier
// OUT untouched. False with the reason in *error.
bool WriteDecodedWav(hvsl::CHvslVorbisStrLoader& loader, const pa::WAVEFORMATEX& f, const std::string& path,
                     std::string* error) {
  // In the same folder as the final file, so the rename at the end stays within one file system.
  const std::string part = path + ".part";
  // The pointer closes the file on any way out that does not release it first.
  std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(part.c_str(), "wb"), std::fclose);
  if (!out) {
    *error = "cannot write " + part;
    return false;
  }
  // Shared way out for errors while the file is open. It closes before removing, because some
  // systems refuse to delete an open file.
  auto fail = [&](std::string why) {
    out.reset();
    std::remove(part.c_str());
    *error = std::move(why);
    return false;
  };
  // Holds the place at the front of the file. The final header is written over it, so both must
  // have the same length or the first samples would be damaged.
  std::string header = pa::WavHeader(f.nSamplesPerSec, f.nChannels, 0);
  if (std::fwrite(header.data(), 1, header.size(), out.get()) != header.size()) return fail("cannot write " + part);
  // The data size field holds 32 bits; the RIFF size adds the header.
  const uint64_t max_data = 0xFFFFFFFFu - header.size();
  // 64 bits wide, so the total can pass the 32-bit limit and be caught by the check below instead
  // of wrapping to a small number.
  uint64_t data = 0;
  std::vector<char> buffer(65536);
  for (;;) {
    // Read takes the room in the buffer through `n` and gives back the bytes it produced, so `n`
    // is set afresh on each round. Zero bytes with no error marks the end.
    uint32_t n = static_cast<uint32_t>(buffer.size());
    if (loader.Read(buffer.data(), &n) != 0) {
      return fail("decoding failed after " + std::to_string(data) + " bytes");
    }
    if (n == 0) break;
    data += n;
    // Tested before the write, so the size cast to 32 bits for the final header is known to fit.
    if (data > max_data) return fail("the decoded samples do not fit a WAV file (over 4 GiB)");
    if (std::fwrite(buffer.data(), 1, n, out.get()) != n) return fail("cannot write " + part);
  }
  // The length is known only now that the last block has been decoded.
  header = pa::WavHeader(f.nSamplesPerSec, f.nChannels, static_cast<uint32_t>(data));
  if (std::fseek(out.get(), 0, SEEK_SET) != 0 ||
      std::fwrite(header.data(), 1, header.size(), out.get()) != header.size()) {
    return fail("cannot write " + part);
  }
  // release() hands the file over so that the smart pointer does not close it a second time. The
  // result matters: fclose writes out what is still buffered, so a full disk may show up only
  // here.
  if (std::fclose(out.release()) != 0) {
    std::remove(part.c_str());
    *error = "cannot write " + part;
    return false;
  }
  if (std::rename(part.c_str(), path.c_str()) != 0) {
    std::remove(part.c_str());
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

// Whether the Ogg stream in `data` runs to its last page: whole pages one
// after another up to the page marked end-of-stream. The decoder takes a
// stream cut short without an error, as a shorter sound.
bool ReachesEndOfStream(const uint8_t* data, size_t size) {
  // The fixed part of an Ogg page: 27 bytes, the last of which (index 26) counts the entries of
  // the segment table that follows. The flags are at index 5.
  constexpr size_t kPageHeader = 27;
  constexpr uint8_t kEndOfStream = 0x04;
  size_t at = 0;
  // `at` never passes `size`, because a page is stepped over only after it was found to fit; the
  // unsigned subtraction therefore cannot wrap. Empty data fails this test and ends as false.
  while (size - at >= kPageHeader && std::memcmp(data + at, "OggS", 4) == 0) {
    const size_t segments = data[at + 26];
    // The segment table must lie inside the data before the loop below reads it.
    if (size - at < kPageHeader + segments) return false;
    size_t page = kPageHeader + segments;
    // A page's body is as long as the sum of its table. With three segments of 255, 255 and 10
    // bytes the page is 27 + 3 + 520 = 550 bytes.
    for (size_t i = 0; i < segments; ++i) page += data[at + kPageHeader + i];
    if (size - at < page) return false;
    // Tested after the length, so a last page that is itself cut off does not count as an end.
    if ((data[at + 5] & kEndOfStream) != 0) return true;
    at += page;
  }
  return false;
}

// The same for the stream at `offset` of a file (plain Ogg, or HWVS with
// its data unmasked).
bool StreamIsWhole(const std::string& file, uint32_t offset) {
  // An offset equal to the file size passes here and gives an empty copy, which is then reported
  // as not whole.
  if (offset > file.size()) return false;
  std::vector<uint8_t> data(file.begin() + offset, file.end());
  hvsl::HwvsHeader header{};
  // Data without the HWVS mark, or too short to hold its header, is treated as plain Ogg and left
  // to the page walk.
  if (data.size() >= sizeof(header) && std::memcmp(data.data(), "HWVS", 4) == 0) {
    std::memcpy(&header, data.data(), sizeof(header));
    // The header promises more bytes than follow it, so the file is cut short whatever its pages
    // say.
    if (data.size() - sizeof(header) < header.dataSize) return false;
    data.erase(data.begin(), data.begin() + sizeof(header));
    // Bytes after the stream's own data are dropped, so the page walk sees exactly what the header
    // covers. The unmasking then works on this copy alone.
    data.resize(header.dataSize);
    hvsl::ApplyHwvsMask(data.data(), data.size(), 0);
  }
  return ReachesEndOfStream(data.data(), data.size());
}

// Opens the stream, checks that it is complete, and only then starts on the output, so an input
// refused here creates no file.
int Decode(const Args& a) {
  if (a.positional.size() != 2) return Usage();
  System system;
  // Declared before the loader, which reads from it, so that the loader is destroyed first.
  hvsl::CHvslStrFile file;
  if (file.OpenFile(a.positional[0].c_str()) != 0) {
    std::fprintf(stderr, "sndtool: cannot open %s (error %u)\n", a.positional[0].c_str(), file.GetLastError());
    return 1;
  }
  hvsl::CHvslVorbisStrLoader loader;
  const hvsl::HRESULT hr = loader.Open(&file, static_cast<uint32_t>(a.Get("--offset", 0)));
  if (hr != 0) {
    std::fprintf(stderr, "sndtool: %s is no stream the loader reads (0x%08X)\n", a.positional[0].c_str(),
                 static_cast<unsigned>(hr));
    return 1;
  }
  std::string bytes;
  // Reads the file a second time, whole and apart from the loader, to walk its pages from the same
  // offset the loader was given.
  if (!ReadAll(a.positional[0], &bytes) || !StreamIsWhole(bytes, static_cast<uint32_t>(a.Get("--offset", 0)))) {
    std::fprintf(stderr, "sndtool: %s is cut short: its stream has no last page\n", a.positional[0].c_str());
    return 1;
  }
  // A reference into the loader's own format, good for as long as the loader lives.
  const pa::WAVEFORMATEX& f = loader.GetFormat()->Format;
  std::string error;
  if (!WriteDecodedWav(loader, f, a.positional[1], &error)) {
    std::fprintf(stderr, "sndtool: %s\n", error.c_str());
    return 1;
  }
  // The loop size decides, not the start, since a loop may begin at frame 0: that prints "loop
  // from 0", while a sound without a loop prints "loop none 0".
  std::printf("%u frames, %u Hz, %u channels, loop %s%u\n", loader.GetSampleCount(), f.nSamplesPerSec, f.nChannels,
              loader.GetLoopSize() != 0 ? "from " : "none ", loader.GetLoopSize() != 0 ? loader.GetLoopStart() : 0);
  return 0;
}

// --loop is required even together with --no-loop; leaving it out gives the usage.
int Wrap(const Args& a) {
  if (a.positional.size() != 2 || !a.Has("--loop")) return Usage();
  std::string ogg;
  // compare copes with fewer than four bytes: a short or empty file is simply unequal and is
  // refused.
  if (!ReadAll(a.positional[0], &ogg) || ogg.compare(0, 4, "OggS") != 0) {
    std::fprintf(stderr, "sndtool: %s is not an Ogg stream\n", a.positional[0].c_str());
    return 1;
  }
  mkdata::HwvsOptions o;
  // These numbers go through Get, so hexadecimal works: --mask 0x3 is 3.
  o.loopStart = static_cast<uint32_t>(a.Get("--loop", 0));
  o.noLoop = a.Has("--no-loop");
  o.channelMask = static_cast<uint32_t>(a.Get("--mask", 0));
  if (!WriteAll(a.positional[1], mkdata::WrapHwvs(ogg, o))) {
    std::fprintf(stderr, "sndtool: cannot write %s\n", a.positional[1].c_str());
    return 1;
  }
  return 0;
}

// Reads STEM.whd and STEM.wbd and strips their containers.
bool LoadBank(const std::string& stem, std::string* header, std::string* waves) {
  std::string h, w;
  if (!ReadAll(stem + ".whd", &h) || !ReadAll(stem + ".wbd", &w)) {
    std::fprintf(stderr, "sndtool: cannot read %s.whd / .wbd\n", stem.c_str());
    return false;
  }
  // A container starts with 12 bytes: four of magic, the text "0000" and a 32-bit total size. The
  // total counts those 12 bytes too, so a total of 100 gives 88 bytes of content, and anything in
  // the file after the total is left out.
  auto strip = [](const std::string& file, const char* magic, std::string* out) {
    if (file.size() < 12 || file.compare(0, 4, magic) != 0 || file.compare(4, 4, "0000") != 0) return false;
    uint32_t total = 0;
    std::memcpy(&total, file.data() + 8, 4);
    // Both bounds are needed: below 12 the subtraction in the next line would wrap, and above the
    // file size the content would be incomplete.
    if (total < 12 || total > file.size()) return false;
    out->assign(file, 12, total - 12);
    return true;
  };
  if (!strip(h, "_HBW", header) || !strip(w, "_DBW", waves)) {
    std::fprintf(stderr, "sndtool: %s is not a bank container pair\n", stem.c_str());
    return false;
  }
  return true;
}

int BankDump(const Args& a) {
  if (a.positional.size() != 1) return Usage();
  std::string header, waves;
  if (!LoadBank(a.positional[0], &header, &waves)) return 1;
  // Guards the reads of h[0] to h[3] and the start of the offset table, which lies right behind
  // the bank header.
  if (header.size() < hvsl::kBankHeaderBytes) {
    std::fprintf(stderr, "sndtool: the header block is too short\n");
    return 1;
  }
  const auto* h = reinterpret_cast<const uint8_t*>(header.data());
  // Two bytes, low one first: 0x05 then 0x01 gives 5 + 256 = 261 cues.
  const uint32_t cues = h[2] | h[3] << 8;
  std::printf("flags 0x%02X priority %u cues %u, header %zu bytes, waves %zu bytes\n", h[0], h[1], cues, header.size(),
              waves.size());
  // The table has one 4-byte offset per cue. The second condition stops the walk where the block
  // ends if the count claims more cues than the table can hold.
  for (uint32_t c = 0; c < cues && hvsl::kBankHeaderBytes + 4 * (c + 1) <= header.size(); ++c) {
    uint32_t offset = 0;
    std::memcpy(&offset, h + hvsl::kBankHeaderBytes + 4 * c, 4);
    // Offset 0 marks a cue number without a cue. The sum is made in 64 bits so that an offset near
    // 4 GiB cannot wrap and look as if it were inside the block.
    if (offset == 0 || uint64_t{offset} + hvsl::kCueHeaderBytes > header.size()) {
      std::printf("cue %u: %s\n", c, offset == 0 ? "none" : "outside the header");
      continue;
    }
    const hvsl::HvslCueHeader cue = hvsl::HvslCueHeader::Load(h + offset);
    std::printf(
        "cue %u: flags 0x%02X priority %u entries %u limit %u group %u/%u variations %u stop %u+%u in %u+%u out "
        "%u+%u\n",
        c, cue.flags, cue.priority, cue.entryCount, cue.limit, cue.group, cue.groupLimit, cue.variations, cue.stopAfter,
        cue.stopAfterExtra, cue.fadeIn, cue.fadeInExtra, cue.fadeOut, cue.fadeOutExtra);
    // Entries lie back to back behind their cue's header. The first one outside the block ends the
    // list for this cue, because the later ones lie further out still; the next cue is still
    // tried.
    for (uint32_t i = 0; i < cue.entryCount; ++i) {
      const uint64_t at = uint64_t{offset} + hvsl::kCueHeaderBytes + uint64_t{hvsl::kWaveEntryBytes} * i;
      if (at + hvsl::kWaveEntryBytes > header.size()) {
        std::printf("  entry %u: outside the header\n", i);
        break;
      }
      const hvsl::HvslWaveEntry e = hvsl::HvslWaveEntry::Load(h + at);
      // Bit 0 of the flags says whether the entry loops. Without it the stored start is not shown,
      // and the line reads "loop none 0".
      std::printf("  entry %u: %s %u Hz %u ch, %u frames at %u, loop %s%u, volume %d pitch %u pan %d\n", i,
                  e.isAdpcm() ? "adpcm"
                  : e.is16()  ? "pcm16"
                              : "pcm8",
                  e.rate(), e.channels(), e.frames, e.dataOffset, (e.flags & 1) ? "from " : "none ",
                  (e.flags & 1) ? e.loopStart : 0, e.volume, e.pitch, e.pan);
    }
  }
  return 0;
}

// Expects interleaved stereo at 48000 Hz, which is what the render loop collects. The sizes are in
// bytes, two per sample.
std::string RenderedWav(const std::vector<int16_t>& samples) {
  std::string out = pa::WavHeader(48000, 2, static_cast<uint32_t>(samples.size() * 2));
  out.append(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
  return out;
}

// Plays one cue on a hand-moved clock and collects the sound in step with it, so the result does
// not wait for real time. The file is written after the rendering is complete.
int RenderCue(const Args& a) {
  if (a.positional.size() != 2 || !a.Has("--cue")) return Usage();
  std::string header, waves;
  if (!LoadBank(a.positional[0], &header, &waves)) return 1;
  System system;
  StepClock clock;
  // Installed before the device and player exist, so they see this clock from the start. The inner
  // block ends before the clock is taken out again, which means the device and sink are gone by
  // then.
  platform::SetClockForTesting(&clock);
  // Stays 1 unless the WAV has been written, so the failure paths below need only print their
  // message.
  int result = 1;
  {
    pa::ManualSink sink;
    Device device(&sink);
    // Room for one bank, bound at set 0, slot 0 below.
    hvsl::HvslEffectPlayerDesc desc;
    desc.bankSetCount = 1;
    desc.banksPerSet = 1;
    desc.voiceCount = 16;
    desc.requestCount2D = 8;
    desc.requestCount3D = 8;
    std::vector<uint8_t> memory;
    const size_t size = hvsl::HvslGetEffectPlayerWorkSize(&desc);
    hvsl::CHvslEffectPlayer* player = nullptr;
    if (device.get() != nullptr &&
        hvsl::HvslCreateEffectPlayer(&player, device.get(), &desc, Aligned16(&memory, size), size) == 0) {
      // Points into `header` and `waves` without copying them here. Both strings belong to the
      // function, outside this block, so they remain after the player is destroyed.
      hvsl::HvslBankData bank{header.data(), waves.data(), static_cast<uint32_t>(header.size()),
                              static_cast<uint32_t>(waves.size())};
      const int32_t bound = player->BindBank(0, 0, bank);
      const auto cue = static_cast<uint8_t>(a.Get("--cue", 0));
      uint32_t handle = 0;
      // The value shown in the error message when the bank did not bind and no play was tried.
      int32_t played = -5;
      if (bound == 0) {
        const auto* h = reinterpret_cast<const uint8_t*>(header.data());
        // Mono cues play placed to the listener's right, the others in 2-D.
        uint32_t offset = 0;
        std::memcpy(&offset, h + hvsl::kBankHeaderBytes + 4 * cue, 4);
        const bool placed = cue == 2;
        if (placed) {
          hvsl::HvslPlayParams3D p;
          p.cue = cue;
          p.position = {5.0f, 0.0f, 0.0f, 0.0f};
          played = player->Play3D(0, p, &handle);
        } else {
          hvsl::HvslPlayParams p;
          p.cue = cue;
          played = player->Play(0, p, &handle);
        }
      }
      if (bound != 0 || played != 0) {
        std::fprintf(stderr, "sndtool: cannot play cue %u (bind %d, play %d)\n", cue, bound, played);
      } else {
        std::vector<int16_t> out;
        // 480 stereo frames are 960 samples and last 480 / 48000 = 10 ms, the same as one step of
        // the clock. Change one and the other has to follow.
        std::vector<int16_t> chunk(480 * 2);
        // Starts nonzero so that the loop runs at least once; GetStatus replaces it after each
        // step, and 0 ends the loop.
        int32_t status = 1;
        // Until the cue ends, at most 10 s, then 100 ms of tail.
        for (int step = 0; step < 1000 && status != 0; ++step) {
          // The order of a step: move the time, let the device act on it, then take the 10 ms of
          // sound. The status is read after that, so the chunk in which the cue ends is kept.
          clock.Advance(10);
          device.get()->Update(0);
          sink.Render(480, chunk.data());
          out.insert(out.end(), chunk.begin(), chunk.end());
          player->GetStatus(handle, &status);
        }
        // Ten more steps, 4800 frames, so that sound still dying away at the cue's end is not
        // clipped.
        for (int step = 0; step < 10; ++step) {
          clock.Advance(10);
          device.get()->Update(0);
          sink.Render(480, chunk.data());
          out.insert(out.end(), chunk.begin(), chunk.end());
        }
        // The handle is given back while its player still exists.
        player->ReleaseHandle(handle);
        result = WriteAll(a.positional[1], RenderedWav(out)) ? 0 : 1;
      }
      hvsl::HvslDestroyEffectPlayer(player);
    } else {
      std::fprintf(stderr, "sndtool: no sound device\n");
    }
  }
  platform::SetClockForTesting(nullptr);
  return result;
}

// Plays a stream through the device and gives the output path to the sink. Unlike RenderCue it
// installs no clock of its own: the loop lasts as long as --seconds says on the platform's clock.
int RenderStream(const Args& a) {
  if (a.positional.size() != 2) return Usage();
  System system;
  hvsl::CHvslStrFile file;
  std::string bytes;
  // The stream is played from memory. `bytes` is destroyed only after the inner block has ended
  // the player and the device, so the pointer given to OpenMemory holds throughout.
  if (!ReadAll(a.positional[0], &bytes) || file.OpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size())) != 0) {
    std::fprintf(stderr, "sndtool: cannot read %s\n", a.positional[0].c_str());
    return 1;
  }
  pa::PacedSink sink(a.positional[1]);
  int result = 1;
  {
    Device device(&sink);
    // 256 KiB of ring for the player, declared before it and freed after HvslDestroyStreamPlayer.
    std::vector<uint8_t> ring(262144);
    hvsl::HvslStreamVoiceSetup setup;
    setup.ring = ring.data();
    setup.ringBytes = static_cast<uint32_t>(ring.size());
    std::vector<uint8_t> memory;
    const size_t size = hvsl::HvslGetStreamPlayerWorkSize(&setup);
    hvsl::CHvslStreamPlayer* player = nullptr;
    if (device.get() != nullptr &&
        hvsl::HvslCreateStreamPlayer(&player, device.get(), &setup, Aligned16(&memory, size), size) == 0) {
      hvsl::HvslStreamPlayParams p;
      p.loops = static_cast<int32_t>(a.Get("--loops", 0));
      p.fadeIn = static_cast<uint32_t>(a.Get("--fade-in", 0));
      p.curve = static_cast<int32_t>(a.Get("--curve", 1));
      const int32_t played = player->Play(&file, 0, p);
      // Read as a whole number: "2.5" counts as 2.
      const long seconds = a.Get("--seconds", 10);
      if (played != 0) {
        std::fprintf(stderr, "sndtool: cannot play %s (%d)\n", a.positional[0].c_str(), played);
      } else {
        const uint32_t start = platform::Clock::NowMs();
        // Unsigned subtraction gives the right elapsed time even if the counter wraps: from
        // 0xFFFFFFF0 to 0x10 is 32 ms. The loop runs its full time even when the stream ends or
        // fails earlier.
        while (platform::Clock::NowMs() - start < static_cast<uint32_t>(seconds * 1000)) {
          device.get()->Update(0);
          platform::Clock::SleepMs(10);
        }
        // The 0x8000 bit of the state is taken as failure and looked at once, after the loop.
        result = (player->GetState() & 0x8000) ? 1 : 0;
        if (result != 0) std::fprintf(stderr, "sndtool: the stream failed while playing\n");
      }
      hvsl::HvslDestroyStreamPlayer(player);
    } else {
      std::fprintf(stderr, "sndtool: no sound device or stream player\n");
    }
  }
  // Comes after the block, so the player and the device have let go of the sink before it stops.
  sink.Stop();
  return result;
}

// Reads up to four bytes, lowest first: 44 AC 00 00 (hex) is 0xAC44 = 44100. The inner cast to
// uint8_t is needed because char may be signed, and 0x80 would otherwise spread ones over the
// upper bits. The caller keeps `at + bytes` within the string.
uint32_t Le(const std::string& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + i])) << (8 * i);
  return v;
}

// Prints what a stretch of a 16-bit PCM WAV carries by the sample set's
// tone code: the music file or section, the voice and the bank sound.
// A 16-bit PCM WAV file as float samples: one channel (`pick`) or the
// mean of all (-1). False, said on stderr, for anything else.
bool ReadWavSamples(const std::string& path, int pick, uint32_t* rate_out, std::vector<float>* out) {
  std::string wav;
  if (!ReadAll(path, &wav) || wav.size() < 12 || wav.compare(0, 4, "RIFF") != 0 || wav.compare(8, 4, "WAVE") != 0) {
    std::fprintf(stderr, "sndtool: %s is not a WAV file\n", path.c_str());
    return false;
  }
  uint32_t channels = 0, rate = 0, bits = 0;
  size_t data = 0, data_size = 0;
  // Walks the chunks that follow the 12 bytes of "RIFF", size and "WAVE". Each has a 4-byte name
  // and a 4-byte size; unknown ones are stepped over.
  for (size_t at = 12; at + 8 <= wav.size();) {
    const uint32_t size = Le(wav, at + 4, 4);
    // Offsets count from the chunk's name, so the fields of the format start at 8: channels at 10,
    // rate at 12, bits at 22. The test for 24 bytes covers the last of them.
    if (wav.compare(at, 4, "fmt ") == 0 && size >= 16 && at + 24 <= wav.size()) {
      channels = Le(wav, at + 10, 2);
      rate = Le(wav, at + 12, 4);
      bits = Le(wav, at + 22, 2);
    } else if (wav.compare(at, 4, "data") == 0) {
      data = at + 8;
      // A size larger than what is left, as in a file cut short, is brought down to the bytes
      // present.
      data_size = std::min<size_t>(size, wav.size() - data);
      // The walk ends at the samples, so a format chunk must come before them; otherwise the
      // channel count is still 0 and the file is refused below.
      break;
    }
    // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  // `data` cannot be 0 for a chunk that was found, since the samples start at byte 20 at the
  // earliest.
  if (channels == 0 || rate == 0 || bits != 16 || data == 0) {
    std::fprintf(stderr, "sndtool: %s is not 16-bit PCM\n", path.c_str());
    return false;
  }
  if (pick >= static_cast<int>(channels)) {
    std::fprintf(stderr, "sndtool: %s has %u channel(s)\n", path.c_str(), channels);
    return false;
  }
  // Whole frames only: 1001 bytes of stereo give 250 frames, and the last byte is ignored.
  const size_t frames = data_size / (2 * channels);
  out->assign(frames, 0.0f);
  for (size_t i = 0; i < frames; ++i) {
    float sum = 0.0f;
    for (uint32_t c = 0; c < channels; ++c) {
      if (pick >= 0 && c != static_cast<uint32_t>(pick)) continue;
      const auto v = static_cast<int16_t>(Le(wav, data + (i * channels + c) * 2, 2));
      // Scales to the range from -1 up to just below 1: -32768 becomes -1 and 16384 becomes 0.5.
      sum += static_cast<float>(v) / 32768.0f;
    }
    (*out)[i] = pick >= 0 ? sum : sum / static_cast<float>(channels);
  }
  *rate_out = rate;
  return true;
}

int Identify(const Args& a) {
  if (a.positional.size() != 1) return Usage();
  const std::string channel = a.Text("--channel");
  const int pick = channel == "left" ? 0 : channel == "right" ? 1 : -1;
  // A name other than left or right is refused instead of falling back to the mean of the
  // channels.
  if (!channel.empty() && pick < 0) return Usage();
  uint32_t rate = 0;
  std::vector<float> samples;
  if (!ReadWavSamples(a.positional[0], pick, &rate, &samples)) return 1;
  const size_t frames = samples.size();
  // Seconds become frames, held between 0 and the end: 1.5 s at 48000 Hz is frame 72000, and a
  // start past the end leaves nothing to look at.
  const auto first = std::min(frames, static_cast<size_t>(std::max(0.0, a.Seconds("--from", 0.0)) * rate));
  const double len = a.Seconds("--len", static_cast<double>(frames) / rate);
  // Cut to what remains after `first`, so the default length, the whole file, also works with a
  // later start.
  const size_t count = std::min(frames - first, static_cast<size_t>(std::max(0.0, len) * rate));
  const std::vector<mkdata::ToneFinding> found =
      mkdata::IdentifyTones(std::span<const float>(samples).subspan(first, count), rate);
  for (const mkdata::ToneFinding& f : found) std::printf("%s\t%.1f dBFS\n", f.name.c_str(), f.level);
  if (found.empty()) std::printf("nothing\n");
  // Exit status 1 when no tone was found, so a script can test for it without reading the output.
  return found.empty() ? 1 : 0;
}

// Measures the game sound evidence's figures (tools/sndplay/evidence.sh)
// in its rendering, each from the time of the call it follows:
//   --change S   PlayBgm of another track while one plays: the old one's
//                fade-out (to -60 dBFS) and the silent gap before the new
//   --section S  SetBgmSection on the adaptive music (sections --from-number
//                and --to-number, music numbers of the tone code): the
//                cross-fade's mid-point, both levels there and each fade's
//                length
//   --voice S    PlaySoundEffect of voice --voice-id over that music: when
//                the voice sounds, and the music's duck depth and timing
//   --fade S     FadeOutBgm: when the output falls silent
// Levels against a tone's own full level are in dB.
int Figures(const Args& a) {
  if (a.positional.size() != 1) return Usage();
  uint32_t rate = 0;
  std::vector<float> s;
  if (!ReadWavSamples(a.positional[0], -1, &rate, &s)) return 1;
  const double r = rate;
  // A window of `ms` centred on `t` seconds (empty outside the file).
  auto window = [&](double t, double ms) {
    // Half the window lies before `t`. For 200 ms at 1 s and 48000 Hz it starts at 48000 - 4800 =
    // 43200 and holds 9600 samples.
    const double from = t * r - ms * r / 2000.0;
    const auto count = static_cast<size_t>(ms * r / 1000.0);
    if (from < 0 || static_cast<size_t>(from) + count > s.size()) return std::span<const float>();
    return std::span<const float>(s).subspan(static_cast<size_t>(from), count);
  };
  auto tone = [&](double t, double ms, double hz) { return mkdata::ToneLevelDb(window(t, ms), r, hz); };
  // Level in dB against full scale, from the mean square, hence the factor 10: a full-scale sine
  // reads about -3. Pure silence and windows outside the file give -200, which keeps log10 away
  // from 0 and counts as quiet in the searches below.
  auto rms = [&](double t, double ms) {
    const std::span<const float> w = window(t, ms);
    double sum = 0;
    for (float v : w) sum += double{v} * v;
    return w.empty() || sum == 0 ? -200.0 : 10.0 * std::log10(sum / static_cast<double>(w.size()));
  };
  // Averages the dB readings at 10 ms steps, so a span of 0.4 s uses about 40 of them. An empty
  // span gives -200.
  auto mean_tone = [&](double from, double to, double ms, double hz) {
    double sum = 0;
    int n = 0;
    for (double t = from; t < to; t += 0.01, ++n) sum += tone(t, ms, hz);
    return n == 0 ? -200.0 : sum / n;
  };
  // From dB to amplitude: -6.02 dB is about 0.5.
  auto gain = [](double db) { return std::pow(10.0, db / 20.0); };
  int status = 0;
  // Notes the failure for the exit status and lets the other measurements go on.
  auto missing = [&](const char* what) {
    std::printf("%s: not found\n", what);
    status = 1;
  };

  if (a.Has("--change")) {
    const double call = a.Seconds("--change", 0);
    double silent = -1, sounds = -1;
    // Looks for the first quiet 5 ms and then for the first sound after it, in 1 ms steps over 4
    // s. Silence at call + 1.0 and sound at call + 1.25 print as a fade of 1000 ms and a gap of
    // 250 ms.
    for (double t = call; t < call + 4 && sounds < 0; t += 0.001) {
      const bool quiet = rms(t, 5) < -60;
      if (silent < 0 && quiet) silent = t;
      if (silent >= 0 && !quiet) sounds = t;
    }
    // Covers both failures, since `sounds` is set only once silence has been found.
    if (sounds < 0) {
      missing("music change");
    } else {
      std::printf(
          "music change (call at %.3f s): the old track fades out over %.0f ms (to -60 dBFS), then a silent "
          "gap of %.0f ms before the new track\n",
          call, (silent - call) * 1000, (sounds - silent) * 1000);
    }
  }

  if (a.Has("--section")) {
    const double call = a.Seconds("--section", 0);
    const double old_hz = mkdata::MusicToneHz(static_cast<int>(a.Get("--from-number", 40)));
    const double new_hz = mkdata::MusicToneHz(static_cast<int>(a.Get("--to-number", 43)));
    // 200 ms windows part the two tones (24 Hz apart); over a linear fade
    // a centred window reads the gain at its centre.
    const double old_full = mean_tone(call - 0.5, call - 0.1, 200, old_hz);
    double mid = -1;
    for (double t = call; t < call + 3 && mid < 0; t += 0.002) {
      // The new section's level 2 s later serves as its full level, and 6.02 dB below that is half
      // the amplitude, the middle of a linear fade. The rendering must therefore run on for more
      // than 2 s past this point.
      if (tone(t, 200, new_hz) >= tone(t + 2.0, 200, new_hz) - 6.02) mid = t;
    }
    if (mid < 0) {
      missing("section change");
    } else {
      // Measured again well after the middle, as a mean, for the figures that are printed.
      const double new_full = mean_tone(mid + 0.6, mid + 1.0, 200, new_hz);
      const double old_mid = tone(mid, 200, old_hz) - old_full, new_mid = tone(mid, 200, new_hz) - new_full;
      // The fade's length from its slope: the gain lost over the 200 ms around the middle, scaled
      // to a full fade. Gains of 0.7 and 0.3 give 200 / 0.4 = 500 ms. The next figure swaps the
      // two readings because that gain rises.
      const double old_ms =
          200 / (gain(tone(mid - 0.1, 200, old_hz) - old_full) - gain(tone(mid + 0.1, 200, old_hz) - old_full));
      const double new_ms =
          200 / (gain(tone(mid + 0.1, 200, new_hz) - new_full) - gain(tone(mid - 0.1, 200, new_hz) - new_full));
      std::printf(
          "section change (call at %.3f s): cross-fade mid-way %.0f ms after the call, old section %.2f dB, "
          "new %.2f dB; the old fades out over %.0f ms, the new fades in over %.0f ms\n",
          call, (mid - call) * 1000, old_mid, new_mid, old_ms, new_ms);
    }
  }

  if (a.Has("--voice")) {
    const double call = a.Seconds("--voice", 0);
    const int id = static_cast<int>(a.Get("--voice-id", 963));
    const double voice_hz = mkdata::VoiceLowHz(id);
    const double music_hz = mkdata::MusicToneHz(static_cast<int>(a.Get("--to-number", 43)));
    double voice_full = -200;
    // First pass: the loudest reading of the voice's tone in the second after the call, the
    // reference for the second pass.
    for (double t = call; t < call + 1; t += 0.005) voice_full = std::max(voice_full, tone(t, 20, voice_hz));
    double from = -1, to = -1;
    for (double t = call; t < call + 1; t += 0.001) {
      // Second pass: the voice counts as sounding while within 6 dB of its peak. `from` keeps the
      // first such moment and `to` moves on to the last, so a dip in between does not end it.
      if (tone(t, 20, voice_hz) < voice_full - 6) continue;
      if (from < 0) from = t;
      to = t;
    }
    // A peak under -40 dB is taken as no voice at all.
    if (voice_full < -40 || from < 0) {
      missing("voice");
    } else {
      std::printf("voice %d (call at %.3f s): sounds from %.0f to %.0f ms after the call (%.0f ms)\n", id, call,
                  (from - call) * 1000, (to - call) * 1000, (to - from) * 1000);
      // The music against its level over the 400 ms before the call, in
      // windows of five of its periods.
      const double ms = 5000 / music_hz;
      const double full = mean_tone(call - 0.4, call, ms, music_hz);
      double down = -1;
      for (double t = call; t < call + 0.6 && down < 0; t += 0.002) {
        // -1.94 dB is a gain of 0.8, the ducked level; the 0.2 dB of slack accepts a reading that
        // comes close to it.
        if (tone(t, ms, music_hz) - full <= -1.94 + 0.2) down = t;
      }
      double half_back = -1;
      for (double t = to; t < to + 1.2 && half_back < 0; t += 0.002) {
        // A gain of 0.9, about -0.92 dB, is half-way from 0.8 back to 1. The search starts at the
        // voice's end, and the time found is doubled below: 250 ms to half-way prints as 500 ms.
        if (tone(t, ms, music_hz) - full >= 20 * std::log10(0.9)) half_back = t;
      }
      if (down < 0 || half_back < 0) {
        missing("duck");
      } else {
        std::printf(
            "duck: the music falls %.2f dB, %.0f ms after the call; it comes back (a linear ramp, twice "
            "the time to half-way) over %.0f ms from the voice's end, %.2f dB of full 560 ms after it\n",
            mean_tone(down + 0.01, down + 0.06, ms, music_hz) - full, (down - call) * 1000, 2 * (half_back - to) * 1000,
            mean_tone(to + 0.56, to + 0.61, ms, music_hz) - full);
      }
    }
  }

  if (a.Has("--fade")) {
    const double call = a.Seconds("--fade", 0);
    double silent = -1;
    // Takes the first quiet 5 ms and does not check that the silence lasts. Output that is already
    // silent at the call gives 0 ms.
    for (double t = call; t < call + 4 && silent < 0; t += 0.001) {
      if (rms(t, 5) < -60) silent = t;
    }
    if (silent < 0) {
      missing("fade-out");
    } else {
      std::printf("fade-out (call at %.3f s): silent (below -60 dBFS) %.0f ms after the call\n", call,
                  (silent - call) * 1000);
    }
  }
  // 1 if any requested figure was not found. With no measurement option nothing is printed and the
  // result is 0.
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  // Help is recognised only as the sole argument; otherwise the word is matched as a command and
  // its arguments are parsed.
  if (argc == 2 && (command == "--help" || command == "-h")) return Usage(stdout);
  const Args args = Parse(argc, argv, 2);
  if (command == "decode") return Decode(args);
  if (command == "wrap") return Wrap(args);
  if (command == "bank-dump") return BankDump(args);
  if (command == "render-cue") return RenderCue(args);
  if (command == "render-stream") return RenderStream(args);
  if (command == "identify") return Identify(args);
  if (command == "figures") return Figures(args);
  // An unknown command gets the usage on standard error and exit status 2.
  return Usage();
}
