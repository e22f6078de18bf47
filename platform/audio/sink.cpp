/*
 * Runs the mixer from a thread paced by the clock, optionally storing the sound as a WAV file, or
 * passes manual render calls straight to the mixer. Start writes a header for zero frames, then
 * the thread appends samples and rewrites that header in place from the running frame count. The
 * descriptor and mixer pointer are set before the thread exists, and Stop joins it before closing
 * the file, so neither needs a lock.
 */
#include "platform/audio/sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/clock.h"

namespace platform::audio {

namespace {

void Put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}

void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A non-negative offset goes through pwrite, which leaves the file position alone, so a header
// rewrite does not disturb the appended samples; a negative one appends at the current position.
// Short writes continue with the remainder.
bool WriteAll(int fd, const void* data, size_t size, off_t offset) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = offset >= 0 ? pwrite(fd, p, size, offset) : write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
    if (offset >= 0) offset += n;
  }
  return true;
}

}  // namespace

std::string WavHeader(uint32_t rate, uint16_t channels, uint32_t data_bytes) {
  std::string h;
  h += "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the samples.
  Put32(h, 36 + data_bytes);
  h += "WAVEfmt ";
  Put32(h, 16);
  Put16(h, 1);
  Put16(h, channels);
  Put32(h, rate);
  Put32(h, rate * channels * 2);
  Put16(h, static_cast<uint16_t>(channels * 2));
  Put16(h, 16);
  h += "data";
  Put32(h, data_bytes);
  return h;
}

void ManualSink::Render(uint32_t frames, int16_t* out) {
  if (mixer_ == nullptr) {
    std::memset(out, 0, static_cast<size_t>(frames) * 4);
    return;
  }
  mixer_->Render(frames, out);
}

void ManualSink::RenderFloat(uint32_t frames, float* out) {
  if (mixer_ == nullptr) {
    std::fill(out, out + static_cast<size_t>(frames) * 2, 0.0f);
    return;
  }
  mixer_->RenderFloat(frames, out);
}

PacedSink::PacedSink(std::string wav_path) : path_(std::move(wav_path)) {}

PacedSink::~PacedSink() { Stop(); }

std::string PacedSink::Description() const { return path_.empty() ? "null: no output" : "wav: " + path_; }

bool PacedSink::WriteHeader() {
  const uint64_t bytes = frames_.load() * 4;
  // The cap leaves room for the 36 that WavHeader adds: 0xFFFFFFD0 + 36 = 0xFFFFFFF4 still fits 32
  // bits.
  const uint32_t data_bytes = bytes > 0xFFFFFFD0u ? 0xFFFFFFD0u : static_cast<uint32_t>(bytes);
  const std::string h = WavHeader(Mixer::kRate, 2, data_bytes);
  return WriteAll(fd_, h.data(), h.size(), 0);
}

bool PacedSink::Start(Mixer* mixer, std::string* error) {
  if (running_) return true;
  mixer_ = mixer;
  frames_.store(0);
  stop_.store(false);
  if (!path_.empty()) {
    fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The header write did not move the file position, so without the seek the first samples would
    // overwrite the header.
    if (fd_ < 0 || !WriteHeader() || lseek(fd_, 44, SEEK_SET) != 44) {
      if (error) *error = "cannot write " + path_ + ": " + std::strerror(errno);
      if (fd_ >= 0) close(fd_);
      fd_ = -1;
      return false;
    }
  }
  if (!thread_.Create(&PacedSink::Entry, this, 0)) {
    if (error) *error = "cannot start the output thread";
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    return false;
  }
  thread_.SetName("audio-paced");
  thread_.Resume();
  running_ = true;
  return true;
}

void PacedSink::Stop() {
  if (!running_) return;
  stop_.store(true);
  // After the join the frame count is final and nothing else uses the descriptor.
  thread_.Join();
  running_ = false;
  if (fd_ >= 0) {
    WriteHeader();
    close(fd_);
    fd_ = -1;
  }
}

int PacedSink::Entry(void* self) { return static_cast<PacedSink*>(self)->Run(); }

int PacedSink::Run() {
  std::vector<int16_t> chunk(kChunkFrames * 2);
  uint32_t next = Clock::NowMs();
  uint32_t chunks_since_header = 0;
  while (!stop_.load()) {
    const uint32_t now = Clock::NowMs();
    // The signed difference stays right when the millisecond counter wraps: next 5 and now
    // 0xFFFFFFFB give 10.
    const int32_t ahead = static_cast<int32_t>(next - now);
    if (ahead > 0) {
      Clock::SleepMs(static_cast<uint32_t>(ahead));
      continue;
    }
    mixer_->Render(kChunkFrames, chunk.data());
    if (fd_ >= 0) WriteAll(fd_, chunk.data(), chunk.size() * sizeof(int16_t), -1);
    frames_.fetch_add(kChunkFrames);
    // Stepping from the schedule, not from now, makes up for late wakes: with next 100 and now
    // 125, three chunks render back to back before it sleeps until 130.
    next += kChunkMs;
    // Sizes every second, so a run that is killed leaves a readable file.
    if (fd_ >= 0 && ++chunks_since_header >= 1000 / kChunkMs) {
      WriteHeader();
      chunks_since_header = 0;
    }
  }
  return 0;
}

}  // namespace platform::audio
