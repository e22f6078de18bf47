/*
 * Plays a stream by refilling a looping sound buffer block by block behind the play cursor. Start
 * primes the whole ring and launches the feeder, whose steps count what has played (DataBetween,
 * Advance) and then write new blocks (WriteBlock). Two stream positions run side by side:
 * data_pos_ is the next byte to be heard, source_pos_ the next to be written, and queued_ is the
 * stream data lying between them. final_pass_ says that the last byte has been written, so the
 * next end Advance meets is the end of the sound. lock_ covers this state, but must be free while
 * Stop joins the feeder.
 */
#include "sound/hvsl/stream_buffer.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/clock.h"
#include "sound/hvsl/levels.h"

namespace hvsl {

namespace audio = platform::audio;
using Guard = std::lock_guard<platform::RecursiveLock>;

namespace {
constexpr int kPriorityTimeCritical = 15;
}  // namespace

CHvslStreamBuffer::~CHvslStreamBuffer() { Detach(); }

HRESULT CHvslStreamBuffer::Attach(audio::IDirectSound8* device, uint32_t block_count) {
  // The old device is let go before the arguments are checked, so a failed Attach leaves the
  // object detached.
  Detach();
  if (device == nullptr) return audio::E_POINTER;
  if (block_count == 0) block_count = 8;
  // The upper limit matches block_data_ with its 20 entries and the position arrays with 21, one
  // being for the stop notification.
  if (block_count < 5 || block_count > 20) return audio::E_INVALIDARG;
  Guard guard(lock_);
  device->AddRef();
  device_ = device;
  block_count_ = block_count;
  // The callback is cleared here, so SetCallback has to come after Attach.
  callback_ = nullptr;
  user_ = nullptr;
  data_pos_ = 0;
  block_align_ = 0;
  data_size_ = 0;
  return 0;
}

void CHvslStreamBuffer::Detach() {
  if (device_ == nullptr) return;
  // Called before the lock is taken: Stop waits for the feeder, which needs lock_ to finish its
  // step.
  Stop();
  Guard guard(lock_);
  device_->Release();
  device_ = nullptr;
}

void CHvslStreamBuffer::SetCallback(Callback callback, void* user) {
  Guard guard(lock_);
  callback_ = callback;
  user_ = user;
}

void CHvslStreamBuffer::SetState(uint32_t state) {
  if (state_ == state) return;
  state_ = state;
  // The callback runs with lock_ held, often on the feeder thread. It must not call Stop from
  // there, since Stop would then join the thread it runs on.
  if (callback_ != nullptr) callback_(0, state, user_);
}

void CHvslStreamBuffer::Notify(uint32_t event) {
  if (callback_ != nullptr) callback_(event, state_, user_);
}

HRESULT CHvslStreamBuffer::StartOrStop(CHvslSpooler* spooler, int32_t volume, float pan, int32_t loops,
                                       uint32_t options, uint32_t caps, const audio::GUID* algorithm3D) {
  const HRESULT hr = Start(spooler, volume, pan, loops, options, caps, algorithm3D);
  // Start leaves what it had built in place when it fails partway; this variant tears it down.
  if (hr != 0) Stop();
  return hr;
}

HRESULT CHvslStreamBuffer::Start(CHvslSpooler* spooler, int32_t volume, float pan, int32_t loops, uint32_t options,
                                 uint32_t caps, const audio::GUID* algorithm3D) {
  Stop();
  return StartSteps(spooler, volume, pan, loops, options, caps, algorithm3D);
}

bool CHvslStreamBuffer::WaitForSpooler(CHvslSpooler* spooler) {
  const uint32_t start = platform::Clock::NowMs();
  for (;;) {
    if (spooler->GetFill() == spooler->GetUsable() || spooler->IsExhausted()) return true;
    if (platform::Clock::NowMs() - start >= kStartWaitMs) return false;
    platform::Clock::SleepMs(10);
  }
}

// Works in stages: the buffer and its events, the first fill, then the feeder. lock_ is dropped
// during the waits for the spooler, which can last up to kStartWaitMs each, so that other calls
// are not held up meanwhile.
HRESULT CHvslStreamBuffer::StartSteps(CHvslSpooler* spooler, int32_t volume, float pan, int32_t loops, uint32_t options,
                                      uint32_t caps, const audio::GUID* algorithm3D) {
  if (device_ == nullptr) return audio::CO_E_NOTINITIALIZED;
  if (spooler == nullptr) return audio::E_INVALIDARG;
  CHvslStrLoader* loader = spooler->GetLoader();
  if (loader == nullptr) return audio::E_UNEXPECTED;
  {
    Guard guard(lock_);
    spooler_ = spooler;
    block_align_ = loader->GetBlockAlign();
    data_size_ = loader->GetDataSize();
    loop_start_bytes_ = block_align_ * spooler->GetLoopPoint();
    data_pos_ = block_align_ * spooler->GetStartSample();
    played_frames_ = 0;
    loader->CopyFormat(&format_);
    audio::WAVEFORMATEX& f = format_.Format;
    if ((options & 2) && f.nChannels == 1) {
      f.wFormatTag = audio::WAVE_FORMAT_EXTENSIBLE;
      f.cbSize = 22;
      format_.wValidBitsPerSample = f.wBitsPerSample;
      format_.dwChannelMask = audio::SPEAKER_FRONT_CENTER;
      format_.SubFormat = audio::KSDATAFORMAT_SUBTYPE_PCM;
      caps &= ~0x50u;
    }
    if (f.nChannels == 0 || block_align_ == 0 || (block_align_ * 256) % f.nChannels != 0) return audio::E_UNEXPECTED;
    const uint32_t unit = block_align_ * 256;
    // A fifth of a second, rounded down to whole units of 256 frames. At 44100 Hz, 16-bit stereo,
    // the unit is 1024 bytes and 176400 / 5 = 35280, which gives 34 units or 34816 bytes; eight
    // blocks make a ring of 278528 bytes.
    block_bytes_ = f.nAvgBytesPerSec / 5 / unit * unit;
    // Too slow a stream for one 256-frame unit per block: no ring to build.
    if (block_bytes_ == 0) return audio::E_UNEXPECTED;
    buffer_bytes_ = block_count_ * block_bytes_;
    meter_bytes_ = f.wBitsPerSample == 16 ? unit : 0;
    // The spooler hands out a request whole or not at all, so with less room than one block a read
    // for a block could never succeed.
    if (spooler->GetUsable() < block_bytes_) return audio::E_UNEXPECTED;
    has_loop_ = loader->GetLoopSize() != 0;
    // With a shorter loop two ends of the data could be queued at once, and after final_pass_ was
    // set Advance would take the first of them for the last.
    if (loops != 0 && has_loop_ && loader->GetLoopSize() < buffer_bytes_) return audio::E_UNEXPECTED;

    caps |= audio::DSBCAPS_GETCURRENTPOSITION2 | audio::DSBCAPS_CTRLPOSITIONNOTIFY | audio::DSBCAPS_CTRLVOLUME;
    if (f.wFormatTag == audio::WAVE_FORMAT_EXTENSIBLE && format_.dwChannelMask != 0 &&
        (caps & audio::DSBCAPS_LOCSOFTWARE)) {
      caps = (caps & ~audio::DSBCAPS_LOCSOFTWARE) | audio::DSBCAPS_LOCHARDWARE;
    }
    if (f.nChannels >= 2) caps &= ~0x50u;
    audio::DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = caps;
    desc.dwBufferBytes = buffer_bytes_;
    desc.lpwfxFormat = &format_.Format;
    desc.guid3DAlgorithm = (caps & audio::DSBCAPS_CTRL3D) && algorithm3D != nullptr ? *algorithm3D : audio::GUID_NULL;
    audio::IDirectSoundBuffer8* first = nullptr;
    HRESULT hr = device_->CreateSoundBuffer(&desc, &first, nullptr);
    // Creation is tried once more without the hardware flag, so a device that refuses a hardware
    // buffer can still play.
    if (audio::Failed(hr) && (caps & audio::DSBCAPS_LOCHARDWARE)) {
      desc.dwFlags &= ~audio::DSBCAPS_LOCHARDWARE;
      hr = device_->CreateSoundBuffer(&desc, &first, nullptr);
    }
    if (audio::Failed(hr)) return hr;
    hr = first->QueryBuffer8(&buffer_);
    first->Release();
    if (audio::Failed(hr)) {
      buffer_ = nullptr;
      return hr;
    }
    audio::DSBCAPS bcaps{};
    bcaps.dwSize = sizeof bcaps;
    // The flags the buffer really got, which can differ from those asked for; the volume, pan and
    // frequency setters test these.
    if (audio::Succeeded(buffer_->GetCaps(&bcaps))) caps_ = bcaps.dwFlags;

    quit_event_.emplace(platform::Event::Reset::Auto, false);
    block_event_.emplace(platform::Event::Reset::Auto, false);
    stop_event_.emplace(platform::Event::Reset::Auto, false);
    audio::IDirectSoundNotify* notify = nullptr;
    if (audio::Failed(buffer_->QueryNotify(&notify)) || notify == nullptr) return audio::E_FAIL;
    audio::DSBPOSITIONNOTIFY positions[21];
    // Each position is the last byte of a block, so the event fires as the cursor is about to
    // leave it and the block becomes free to refill.
    for (uint32_t i = 0; i < block_count_; ++i) positions[i] = {block_bytes_ * (i + 1) - 1, &*block_event_};
    positions[block_count_] = {audio::DSBPN_OFFSETSTOP, &*stop_event_};
    hr = notify->SetNotificationPositions(block_count_ + 1, positions);
    notify->Release();
    if (audio::Failed(hr)) return audio::E_FAIL;
  }

  if (!WaitForSpooler(spooler)) return audio::E_FAIL;

  {
    Guard guard(lock_);
    loops_left_ = has_loop_ ? loops : 0;
    draining_ = false;
    final_pass_ = false;
    // The positions are set as if the ring were already full; Prime then reads exactly queued_
    // bytes to make that true.
    queued_ = buffer_bytes_;
    source_pos_ = data_pos_ + buffer_bytes_;
    last_cursor_ = 0;
    write_offset_ = 0;
    if (source_pos_ >= data_size_) {
      if (loops_left_ == 0) {
        // The rest of the data fits in the ring, so just that much is queued and the first fill is
        // already the last pass.
        queued_ = data_size_ - data_pos_;
        source_pos_ = data_size_;
        final_pass_ = true;
      } else {
        // The fill runs over the end into the loop. With 1000000 bytes of data, a loop start at
        // 200000 and a start at 900000, a ring of 278528 leads to 1178528, which becomes 178528 +
        // 200000 = 378528.
        source_pos_ = source_pos_ % data_size_ + loop_start_bytes_;
        if (loops_left_ != -1) --loops_left_;
      }
    }
    const HRESULT hr = Prime();
    if (hr != 0) return hr;
    if (caps_ & audio::DSBCAPS_CTRLPAN) {
      // SetPan takes lock_ again, which the recursive lock allows. It comes before the volume
      // because it works out pan_attenuation_, which the volume call adds in.
      SetPan(pan);
    } else {
      pan_attenuation_ = 0;
    }
    volume_ = volume;
    if (caps_ & audio::DSBCAPS_CTRLVOLUME) buffer_->SetVolume(std::max(volume_ + pan_attenuation_, -10000));
  }

  // Priming has drained the spooler, so playback waits until it has filled up again.
  if (!WaitForSpooler(spooler)) return audio::E_FAIL;
  {
    Guard guard(lock_);
    buffer_->SetCurrentPosition(0);
  }
  // The feeder comes last because it uses the events, the ring and the positions set up above.
  thread_.emplace();
  if (!thread_->Create(&CHvslStreamBuffer::FeederEntry, this, CHvslSpooler::kStack)) {
    thread_.reset();
    return audio::E_FAIL;
  }
  thread_->SetName("HvslFeeder");
  thread_->SetPriority(kPriorityTimeCritical);
  thread_->Resume();
  spooler->RaiseReaderPriority();

  Guard guard(lock_);
  if (options & 1) {
    // The listener sees both changes, and kPaused is the state from which Pause(false) will start
    // the buffer for the first time.
    SetState(kPlaying);
    SetState(kPaused);
    return 0;
  }
  const HRESULT hr = buffer_->Play(0, 0, play_flags_);
  if (audio::Succeeded(hr)) SetState(kPlaying);
  return audio::Failed(hr) ? hr : 0;
}

HRESULT CHvslStreamBuffer::Prime() {
  uint32_t status = 0;
  if (audio::Succeeded(buffer_->GetStatus(&status)) && (status & audio::DSBSTATUS_BUFFERLOST)) buffer_->Restore();
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  HRESULT hr = buffer_->Lock(0, buffer_bytes_, &p1, &n1, &p2, &n2, audio::DSBLOCK_ENTIREBUFFER);
  if (audio::Failed(hr)) return hr;
  auto* out = static_cast<uint8_t*>(p1);
  uint32_t written = 0;
  const uint32_t start = platform::Clock::NowMs();
  while (written < queued_) {
    const uint32_t want = std::min(block_bytes_, queued_ - written);
    if (spooler_->Read(out + written, want) == 0) {
      written += want;
      continue;
    }
    // IsExhausted is asked after a failed read, so data still in the spooler is used up first.
    if (spooler_->IsExhausted()) break;  // what is left plays as silence
    if (platform::Clock::NowMs() - start >= kStartWaitMs) {
      buffer_->Unlock(p1, n1, p2, n2);
      return audio::E_FAIL;
    }
    platform::Clock::SleepMs(10);
  }
  std::memset(out + written, 0, n1 - written);
  for (uint32_t b = 0; b < block_count_; ++b) {
    const uint32_t start = b * block_bytes_;
    // For 50000 bytes written in blocks of 34816, block 0 holds 34816, block 1 holds 15184 and the
    // others 0.
    block_data_[b] = written > start ? std::min(block_bytes_, written - start) : 0;
  }
  return buffer_->Unlock(p1, n1, p2, n2);
}

HRESULT CHvslStreamBuffer::Stop() {
  {
    Guard guard(lock_);
    if (buffer_ != nullptr) {
      buffer_->Stop();
      // Waits at most about 100 ms for the buffer to report that it no longer plays.
      for (int i = 0; i < 10; ++i) {
        uint32_t status = 0;
        if (audio::Failed(buffer_->GetStatus(&status)) || !(status & audio::DSBSTATUS_PLAYING)) break;
        platform::Clock::SleepMs(10);
      }
      buffer_->Release();
      // A null buffer_ tells a feeder step that is waiting for lock_ to leave the sound alone.
      buffer_ = nullptr;
    }
    loops_left_ = 0;
    has_loop_ = false;
    SetState(kStopped);
  }
  // Joined with lock_ released, because the feeder takes it in each step. The events are destroyed
  // after the join, as the feeder waits on them until then.
  if (thread_) {
    quit_event_->Set();
    thread_->Join();
    thread_.reset();
  }
  quit_event_.reset();
  block_event_.reset();
  stop_event_.reset();
  return 0;
}

HRESULT CHvslStreamBuffer::Pause(bool pause) {
  if (device_ == nullptr) return audio::CO_E_NOTINITIALIZED;
  Guard guard(lock_);
  if (buffer_ == nullptr) return 1;
  HRESULT hr;
  if (pause) {
    if (state_ != kPlaying) return 1;
    // This also fires stop_event_; the feeder ignores it because draining_ is false.
    hr = buffer_->Stop();
    if (audio::Succeeded(hr)) {
      SetState(kPaused);
      return 0;
    }
  } else {
    if (state_ != kPaused) return 1;
    audio::IDirectSoundNotify* notify = nullptr;
    hr = buffer_->QueryNotify(&notify);
    if (audio::Succeeded(hr)) {
      audio::DSBPOSITIONNOTIFY positions[21];
      for (uint32_t i = 0; i < block_count_; ++i) positions[i] = {block_bytes_ * (i + 1) - 1, &*block_event_};
      positions[block_count_] = {audio::DSBPN_OFFSETSTOP, &*stop_event_};
      hr = notify->SetNotificationPositions(block_count_ + 1, positions);
      notify->Release();
    }
    if (audio::Succeeded(hr)) hr = buffer_->Play(0, 0, play_flags_);
    if (audio::Succeeded(hr)) {
      SetState(kPlaying);
      return 0;
    }
  }
  StopBufferAndFail();
  return hr;
}

void CHvslStreamBuffer::StopBufferAndFail() {
  if (buffer_ != nullptr) buffer_->Stop();
  SetState(kFailed);
}

HRESULT CHvslStreamBuffer::SetVolume(int32_t volume) {
  Guard guard(lock_);
  if (buffer_ == nullptr) return 0;
  volume_ = volume;
  if (!(caps_ & audio::DSBCAPS_CTRLVOLUME)) return 1;
  // Full silence is -10000 in DirectSound, so a sum such as -11000 goes out as -10000.
  return buffer_->SetVolume(std::max(volume_ + pan_attenuation_, -10000));
}

HRESULT CHvslStreamBuffer::SetPan(float pan) {
  Guard guard(lock_);
  if (buffer_ == nullptr) return 0;
  if (!(caps_ & audio::DSBCAPS_CTRLPAN)) return 1;
  int32_t attenuation = 0;
  const int32_t ds_pan = PanToDirectSoundPan(pan, &attenuation);
  const HRESULT hr = buffer_->SetPan(ds_pan);
  // The pan changes the overall loudness through its attenuation, so the volume is sent again when
  // that part differs.
  if (attenuation != pan_attenuation_) {
    pan_attenuation_ = attenuation;
    if (caps_ & audio::DSBCAPS_CTRLVOLUME) buffer_->SetVolume(std::max(volume_ + pan_attenuation_, -10000));
  }
  return hr;
}

HRESULT CHvslStreamBuffer::SetFrequency(uint32_t hz) {
  Guard guard(lock_);
  if (buffer_ == nullptr) return 0;
  if (!(caps_ & audio::DSBCAPS_CTRLFREQUENCY)) return 1;
  return buffer_->SetFrequency(hz);
}

HRESULT CHvslStreamBuffer::SetLoopCount(int32_t count) {
  Guard guard(lock_);
  if (!has_loop_) return 1;
  // The count is used on the writing side, so it matters when source_pos_ next meets the end of
  // the data, up to a ring ahead of what is heard.
  loops_left_ = count;
  Notify(4);
  return 0;
}

int CHvslStreamBuffer::FeederEntry(void* self) {
  auto* b = static_cast<CHvslStreamBuffer*>(self);
  while (!b->FeederStep()) {}
  return 0;
}

bool CHvslStreamBuffer::FeederStep() {
  platform::Event* events[3] = {&*quit_event_, &*block_event_, &*stop_event_};
  // The timeout lets the check for a lost buffer below run even when no notification arrives.
  const int which = platform::WaitAny(events, 3, 250);
  Guard guard(lock_);
  if (state_ == kPlaying && buffer_ != nullptr) {
    uint32_t status = 0;
    audio::DSCAPS dcaps{};
    dcaps.dwSize = sizeof dcaps;
    if (audio::Failed(buffer_->GetStatus(&status)) || audio::Failed(device_->GetCaps(&dcaps))) {
      StopBufferAndFail();
    } else if ((status & audio::DSBSTATUS_BUFFERLOST) && audio::Failed(Recover())) {
      // A lost buffer plays no more and sends no block notifications.
      StopBufferAndFail();
    }
  }
  switch (which) {
    case 0:
      return true;
    case 1:
      if (buffer_ != nullptr && (state_ == kPlaying || state_ == kPaused) && audio::Failed(Feed())) {
        StopBufferAndFail();
      }
      return false;
    case 2:
      // A stop event while not draining comes from a pause or the like, and the feeder must live
      // on. When draining, the feeder drops the buffer and ends; Stop still joins the thread
      // later.
      if (!draining_) return false;
      if (buffer_ != nullptr) {
        buffer_->Release();
        buffer_ = nullptr;
      }
      if (state_ != kStopped && state_ != kFailed) SetState(kStopped);
      return true;
    default:
      return false;
  }
}

HRESULT CHvslStreamBuffer::Feed() {
  uint32_t status = 0;
  HRESULT hr = buffer_->GetStatus(&status);
  if (audio::Failed(hr)) return hr;
  if (status & audio::DSBSTATUS_BUFFERLOST) return Recover();
  uint32_t written = 0;
  for (;;) {
    uint32_t play = 0, write = 0;
    hr = buffer_->GetCurrentPosition(&play, &write);
    if (audio::Failed(hr)) return hr;
    auto inside = [&](uint32_t c) { return write_offset_ <= c && c < write_offset_ + block_bytes_; };
    // The block still holds a cursor, so it can't be overwritten yet. last_cursor_ is left alone,
    // and the movement so far is counted by a later call. The 1 is not a failure to FeederStep.
    if (inside(play) || inside(write)) return written == 0 ? 1 : 0;
    const uint32_t moved = DataBetween(last_cursor_, play, true);
    last_cursor_ = play;
    if (Advance(moved, true)) {
      EndOfData();
      return 0;
    }
    // Silence is allowed for the first block of a call alone; a later one that finds no data is
    // left for the next wake.
    hr = WriteBlock(written == 0);
    if (hr == 1) return 1;
    // Once a block has been written, an error other than E_UNEXPECTED is passed over as 1, and the
    // next block event tries again.
    if (audio::Failed(hr)) return written != 0 && hr != audio::E_UNEXPECTED ? 1 : hr;
    ++written;
    if (final_pass_ || queued_ >= buffer_bytes_) return 0;
  }
}

void CHvslStreamBuffer::EndOfData() {
  buffer_->Stop();
  SetState(kStopped);
  // Stopping fires stop_event_, but the feeder looks at draining_ under lock_, which is held here,
  // so it sees the flag set and winds up.
  draining_ = true;
}

bool CHvslStreamBuffer::Advance(uint32_t bytes, bool played) {
  // Kept within queued_ so that the subtraction below can't wrap.
  bytes = std::min(bytes, queued_);
  if (played) played_frames_ += bytes / block_align_;
  queued_ -= bytes;
  data_pos_ += bytes;
  if (data_pos_ < data_size_) return false;
  if (final_pass_) {
    data_pos_ = data_size_;
    return true;
  }
  // With 1000000 bytes of data and a loop start at 200000, moving 34816 on from 990000 gives
  // 1024816, which becomes 224816.
  data_pos_ = data_pos_ % data_size_ + loop_start_bytes_;
  Notify(2);
  return false;
}

HRESULT CHvslStreamBuffer::WriteBlock(bool silence_on_underrun) {
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  HRESULT hr = buffer_->Lock(write_offset_, block_bytes_, &p1, &n1, &p2, &n2, 0);
  if (audio::Failed(hr)) return hr;
  // The ring is a whole number of blocks, so a lock of one block should come back in one piece.
  if (n2 != 0) {
    buffer_->Unlock(p1, n1, p2, n2);
    return audio::E_UNEXPECTED;
  }
  const uint32_t block = write_offset_ / block_bytes_;
  uint32_t want = block_bytes_;
  bool ends = false;
  if (uint64_t{source_pos_} + want >= data_size_) {
    if (!(has_loop_ && loops_left_ != 0)) {
      // With 20000 bytes left and blocks of 34816, 20000 are read and 14816 are silence. Once
      // everything is written this is 0, so further blocks are all silence and old sound doesn't
      // come round again.
      want = data_size_ - source_pos_;
      ends = true;
    }
  }
  auto* out = static_cast<uint8_t*>(p1);
  if (spooler_->Read(out, want) == 0) {
    if (uint64_t{source_pos_} + block_bytes_ >= data_size_) {
      if (ends) {
        final_pass_ = true;
      } else {
        // Counted after the read succeeded, so an underrun at the loop end uses up no pass. -1
        // loops without end.
        if (loops_left_ != -1) --loops_left_;
        Notify(4);
      }
    }
    std::memset(out + want, 0, block_bytes_ - want);
    source_pos_ += want;
    // On the last pass source_pos_ rests at data_size_; otherwise reaching the end exactly also
    // goes back to the loop start.
    if (source_pos_ > data_size_ || (source_pos_ == data_size_ && !final_pass_)) {
      source_pos_ = source_pos_ % data_size_ + loop_start_bytes_;
    }
    queued_ += want;
    block_data_[block] = want;
  } else if (spooler_->IsExhausted()) {
    // Nothing more will come: the data ends where the writing stands.
    std::memset(out, 0, block_bytes_);
    final_pass_ = true;
    // Moving the end up to the writing position lets Advance find it once the queued bytes have
    // played. It is never set below data_pos_.
    data_size_ = source_pos_ > data_pos_ ? source_pos_ : data_pos_;
    block_data_[block] = 0;
  } else if (!silence_on_underrun) {
    buffer_->Unlock(p1, 0, nullptr, 0);
    return 1;  // an underrun after written blocks: this one stays as it is
  } else {
    // An underrun: one block of silence; the stream goes on after it where
    // it stood.
    std::memset(out, 0, block_bytes_);
    block_data_[block] = 0;
  }
  hr = buffer_->Unlock(p1, n1, p2, n2);
  if (audio::Failed(hr)) return hr;
  write_offset_ = (write_offset_ + block_bytes_) % buffer_bytes_;
  return 0;
}

HRESULT CHvslStreamBuffer::Recover() {
  for (int i = 0; i < 10 && buffer_->Restore() == audio::DSERR_BUFFERLOST; ++i) platform::Clock::SleepMs(10);
  // What was queued is gone: the stream goes on after it.
  if (Advance(queued_, false)) {
    SetState(kStopped);
    draining_ = true;
    return 0;
  }
  std::fill(std::begin(block_data_), std::end(block_data_), 0u);
  last_cursor_ = 0;
  write_offset_ = 0;
  for (uint32_t b = 0; b < block_count_ && !final_pass_; ++b) {
    const HRESULT hr = WriteBlock(true);
    if (audio::Failed(hr)) return hr;
  }
  HRESULT hr = buffer_->SetCurrentPosition(0);
  if (audio::Succeeded(hr) && state_ == kPlaying) hr = buffer_->Play(0, 0, play_flags_);
  return audio::Failed(hr) ? hr : 0;
}

uint32_t CHvslStreamBuffer::DataBetween(uint32_t from, uint32_t to, bool consume) {
  uint32_t total = 0;
  uint32_t at = from;
  // The distance forward around the ring. From 270000 to 10000 in a ring of 278528 it is 18528,
  // taken as 8528 to the end of block 7 and 10000 in block 0. Equal cursors give 0.
  uint32_t left = (to + buffer_bytes_ - from) % buffer_bytes_;
  while (left != 0) {
    const uint32_t block = at / block_bytes_;
    const uint32_t end = (block + 1) * block_bytes_;
    const uint32_t step = std::min(left, end - at);
    const uint32_t data_end = block * block_bytes_ + block_data_[block];
    if (at < data_end) total += std::min(at + step, data_end) - at;
    if (consume && at + step == end) block_data_[block] = 0;
    at = (at + step) % buffer_bytes_;
    left -= step;
  }
  return std::min(total, queued_);
}

uint32_t CHvslStreamBuffer::Moved(uint32_t* cursor_out) {
  uint32_t play = 0, write = 0;
  if (buffer_ == nullptr || audio::Failed(buffer_->GetCurrentPosition(&play, &write))) return 0;
  if (cursor_out != nullptr) *cursor_out = play;
  // Nothing is consumed and last_cursor_ stays, so status calls can repeat this without upsetting
  // the feeder's count.
  return DataBetween(last_cursor_, play, false);
}

bool CHvslStreamBuffer::NoticeEnd() {
  Guard guard(lock_);
  // On the last pass the end is known: once the cursor has passed the
  // data's last byte the stream has ended, though the feeder would only
  // notice at the end of the block it lies in (up to a fifth of a second
  // later).
  uint32_t cursor = 0;
  if (state_ != kPlaying || !final_pass_ || buffer_ == nullptr || uint64_t{data_pos_} + queued_ < data_size_ ||
      Moved(&cursor) < queued_) {
    return false;
  }
  last_cursor_ = cursor;
  if (!Advance(queued_, true)) return false;
  EndOfData();
  return true;
}

uint32_t CHvslStreamBuffer::GetStatus(int32_t* loops, uint32_t* progress, uint64_t* frames, float* level) {
  Guard guard(lock_);
  uint32_t cursor = 0;
  const bool active = data_size_ != 0 && (state_ == kPlaying || state_ == kPaused);
  const uint32_t moved = active ? Moved(&cursor) : 0;
  if (loops != nullptr) *loops = loops_left_;
  if (progress != nullptr) {
    *progress = 0;
    if (active) {
      // What has played since the feeder's last count is added, then wrapped as Advance would do
      // it. The 64-bit type also keeps the product with 10000 below from overflowing.
      uint64_t position = uint64_t{data_pos_} + moved;
      if (position >= data_size_) position = final_pass_ ? data_size_ : position % data_size_ + loop_start_bytes_;
      *progress = static_cast<uint32_t>(position * 10000 / data_size_);
    }
  }
  if (frames != nullptr) *frames = active ? played_frames_ + moved / block_align_ : 0;
  if (level != nullptr) {
    *level = 0.0f;
    if (state_ == kPlaying && buffer_ != nullptr && meter_bytes_ != 0) {
      uint32_t play = 0, write = 0;
      if (audio::Succeeded(buffer_->GetCurrentPosition(&play, &write))) {
        // Rounded down to the 256-frame slice under the cursor. Blocks are whole numbers of
        // slices, so a slice never runs over the end of the ring.
        const uint32_t at = play / meter_bytes_ * meter_bytes_;
        void* p1 = nullptr;
        void* p2 = nullptr;
        uint32_t n1 = 0, n2 = 0;
        if (audio::Succeeded(buffer_->Lock(at, meter_bytes_, &p1, &n1, &p2, &n2, 0))) {
          const auto* s = static_cast<const int16_t*>(p1);
          uint64_t sum = 0;
          const uint32_t count = n1 / 2;
          // The sample is widened before negation so that -32768 has a positive counterpart. The
          // level is the mean size over all channels: samples swinging between 16384 and -16384
          // give 0.5.
          for (uint32_t i = 0; i < count; ++i) sum += static_cast<uint32_t>(s[i] < 0 ? -int32_t{s[i]} : s[i]);
          buffer_->Unlock(p1, n1, p2, n2);
          if (count != 0) *level = static_cast<float>(static_cast<double>(sum) / count / 32768.0);
        }
      }
    }
  }
  return state_;
}

}  // namespace hvsl
