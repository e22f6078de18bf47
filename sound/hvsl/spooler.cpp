/*
 * Keeps a ring filled with a loader's output on a reader thread, while Read copies data out.
 * SetBuffer comes first, then Start seeks the loader and starts the thread. Each Step waits for
 * data_wanted_, reads one piece and wakes itself again while there is room; Read wakes it after
 * taking data. lock_ covers starting, stopping and settings, ring_lock_ covers the fill state and
 * the event, and lock_ is taken first when both are needed.
 */
#include "sound/hvsl/spooler.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace hvsl {

namespace audio = platform::audio;
using Guard = std::lock_guard<platform::RecursiveLock>;

namespace {
constexpr int kPriorityNormal = 0;
constexpr int kPriorityHighest = 2;
}  // namespace

CHvslSpooler::~CHvslSpooler() {
  Guard guard(lock_);
  StopThread();
  ring_ = nullptr;
  ring_size_ = 0;
}

HRESULT CHvslSpooler::SetBuffer(uint8_t* ring, uint32_t size) {
  // A refused ring leaves the current one in place and its reader running.
  if (ring == nullptr || size < kMinRing || size > kMaxRing) return audio::E_INVALIDARG;
  Guard guard(lock_);
  // The reader writes into the ring, so it must have ended before the ring changes.
  StopThread();
  ring_ = ring;
  ring_size_ = size;
  return 0;
}

HRESULT CHvslSpooler::ReleaseBuffer() {
  Guard guard(lock_);
  StopThread();
  ring_ = nullptr;
  ring_size_ = 0;
  usable_ = 0;
  return 0;
}

HRESULT CHvslSpooler::Start(CHvslStrLoader* loader, uint32_t position, uint32_t unit, uint32_t loop_start) {
  Guard guard(lock_);
  const HRESULT hr = StartLocked(loader, position, unit, loop_start);
  if (hr != 0) StopThread();
  return hr;
}

HRESULT CHvslSpooler::StartLocked(CHvslStrLoader* loader, uint32_t position, uint32_t unit, uint32_t loop_start) {
  StopThread();
  if (loader == nullptr) return audio::E_INVALIDARG;
  if (ring_ == nullptr) return audio::E_UNEXPECTED;
  const uint32_t align = loader->GetBlockAlign();
  if (align == 0) return audio::E_UNEXPECTED;
  loader_ = loader;
  {
    Guard ring(ring_lock_);
    // Only whole blocks are used, so a block never wraps: 65536 bytes with blocks of 6 leave
    // 65532.
    usable_ = ring_size_ - ring_size_ % align;
    read_pos_ = 0;
    filled_ = 0;
    exhausted_ = false;
    empty_reads_ = 0;
  }
  const uint32_t count = loader->GetSampleCount();
  uint64_t start;
  switch (unit) {
    case kFrames:
      start = position;
      break;
    case kMilliseconds:
      // Widened to 64 bits because the product can pass 32 bits: 100000 ms at 48000 Hz is
      // 4800000000 before the division, giving frame 4800000.
      start = uint64_t{position} * loader->GetFormat()->Format.nSamplesPerSec / 1000;
      break;
    case kHundredthsOfAPercent:
      start = uint64_t{position} * count / 10000;
      break;
    default:
      return audio::E_INVALIDARG;
  }
  if (start >= count) return audio::E_INVALIDARG;
  start_sample_ = static_cast<uint32_t>(start);
  const HRESULT hr = loader->Seek(start_sample_);
  if (hr != 0) return hr;
  loop_point_ = loop_start < count ? loop_start : loader->GetLoopStart();
  data_wanted_.emplace(platform::Event::Reset::Auto, true);
  // StopThread leaves this flag set, and a new reader would quit at its first step.
  stop_requested_.store(false);
  thread_.emplace();
  if (!thread_->Create(&CHvslSpooler::ReaderEntry, this, kStack)) {
    thread_.reset();
    return audio::E_FAIL;
  }
  thread_->SetName("HvslSpooler");
  thread_->SetPriority(kPriorityNormal);
  thread_->Resume();
  return 0;
}

HRESULT CHvslSpooler::Stop() {
  Guard guard(lock_);
  return StopThread();
}

// The flag is set before the event, so the woken reader sees it. Joining under lock_ is possible
// because the reader takes only ring_lock_, which must not be held here.
HRESULT CHvslSpooler::StopThread() {
  if (thread_) {
    stop_requested_.store(true);
    data_wanted_->Set();
    thread_->Join();
    thread_.reset();
  }
  {
    Guard ring(ring_lock_);
    data_wanted_.reset();
  }
  loader_ = nullptr;
  return 0;
}

int CHvslSpooler::ReaderEntry(void* self) {
  auto* s = static_cast<CHvslSpooler*>(self);
  while (!s->Step()) {}
  return 0;
}

bool CHvslSpooler::Step() {
  data_wanted_->Wait();
  steps_.fetch_add(1);
  uint32_t write_pos;
  uint32_t free;
  {
    Guard ring(ring_lock_);
    if (stop_requested_.load() || ring_ == nullptr) return stop_requested_.load();
    if (exhausted_) return false;
    write_pos = (read_pos_ + filled_) % usable_;
    free = usable_ - filled_;
    if (free == 0) return false;
  }
  // Stops at the end of the ring so that one read never wraps. The loader runs without ring_lock_;
  // Read can only free more room meanwhile, so this region stays unused.
  const uint32_t asked = std::min({free, usable_ - write_pos, kMaxStep});
  uint32_t n = asked;
  bool exhausted = false;
  if (audio::Failed(loader_->Read(ring_ + write_pos, &n))) {
    // A decoding failure: the region plays as silence and the stream ends.
    std::memset(ring_ + write_pos, 0, asked);
    n = asked;
    exhausted = true;
  } else if (n == 0) {
    // Nothing even right after the seek to the loop point: nothing more
    // will come, so the reader stops waking itself.
    if (++empty_reads_ >= 2 || audio::Failed(loader_->Seek(loop_point_))) exhausted = true;
  } else {
    empty_reads_ = 0;
  }
  Guard ring(ring_lock_);
  filled_ += n;
  if (exhausted) exhausted_ = true;
  // When the ring is full, the reader sleeps until Read sets the event.
  if (filled_ < usable_ && !exhausted_) data_wanted_->Set();
  return stop_requested_.load();
}

// Copies all the bytes or none: with 100 bytes filled, a request for 200 returns 1 and leaves the
// destination untouched.
HRESULT CHvslSpooler::Read(void* destination, uint32_t bytes) {
  Guard ring(ring_lock_);
  HRESULT result = 1;
  if (ring_ != nullptr && usable_ != 0 && filled_ >= bytes) {
    auto* out = static_cast<uint8_t*>(destination);
    // Splits a copy that crosses the end: from 65000 in 65532 usable bytes, 1000 bytes become 532
    // and then 468 from the start.
    const uint32_t first = std::min(bytes, usable_ - read_pos_);
    std::memcpy(out, ring_ + read_pos_, first);
    std::memcpy(out + first, ring_, bytes - first);
    read_pos_ = (read_pos_ + bytes) % usable_;
    filled_ -= bytes;
    result = 0;
  }
  if (data_wanted_) data_wanted_->Set();
  return result;
}

uint32_t CHvslSpooler::GetFill() {
  Guard ring(ring_lock_);
  return filled_;
}

uint32_t CHvslSpooler::GetUsable() {
  Guard ring(ring_lock_);
  return usable_;
}

uint32_t CHvslSpooler::GetFillLevel() {
  Guard guard(lock_);
  if (!thread_ || !thread_->IsRunning()) return 0;
  Guard ring(ring_lock_);
  if (usable_ == 0) return 0;
  // In hundredths of a percent: 16383 of 65532 bytes gives 2500.
  return static_cast<uint32_t>(uint64_t{filled_} * 10000 / usable_);
}

uint32_t CHvslSpooler::GetLoopPoint() {
  Guard guard(lock_);
  return loop_point_;
}

uint32_t CHvslSpooler::GetStartSample() {
  Guard guard(lock_);
  return start_sample_;
}

CHvslStrLoader* CHvslSpooler::GetLoader() {
  Guard guard(lock_);
  return loader_;
}

void CHvslSpooler::RaiseReaderPriority() {
  Guard guard(lock_);
  // Applies to the current thread only; the next Start begins at normal priority again.
  if (thread_) thread_->SetPriority(kPriorityHighest);
}

bool CHvslSpooler::IsExhausted() {
  Guard ring(ring_lock_);
  // True once the reader has finished, though the ring may still hold data to read.
  return exhausted_;
}

}  // namespace hvsl
