// The spooler: a reader thread keeps a ring of decoded PCM filled ahead of
// a playing stream, wrapping to the loop point at the end of the data; the
// streaming buffer's feeder takes blocks out of it.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "platform/event.h"
#include "platform/recursive_lock.h"
#include "platform/thread.h"
#include "sound/hvsl/vorbis_loader.h"

namespace hvsl {

class CHvslSpooler {
 public:
  static constexpr uint32_t kMinRing = 131072;
  static constexpr uint32_t kMaxRing = 4194304;
  static constexpr uint32_t kMaxStep = 4096;
  // Every sound thread gets at least this much stack (Vorbis decoding).
  static constexpr size_t kStack = 256 * 1024;
  enum Unit : uint32_t { kFrames = 0, kMilliseconds = 1, kHundredthsOfAPercent = 2 };

  CHvslSpooler() = default;
  virtual ~CHvslSpooler();
  CHvslSpooler(const CHvslSpooler&) = delete;
  CHvslSpooler& operator=(const CHvslSpooler&) = delete;

  HRESULT SetBuffer(uint8_t* ring, uint32_t size);
  HRESULT ReleaseBuffer();
  // loop_start: a frame below the sample count, or anything else (-1) for
  // the stream's own loop point.
  HRESULT Start(CHvslStrLoader* loader, uint32_t position, uint32_t unit, uint32_t loop_start);
  HRESULT Stop();
  // 0 when `bytes` were copied; 1 when fewer are in the ring (nothing is
  // copied). Wakes the reader either way.
  HRESULT Read(void* destination, uint32_t bytes);
  uint32_t GetFill();
  // Hundredths of a percent while the reader runs; else 0.
  uint32_t GetFillLevel();
  uint32_t GetLoopPoint();
  uint32_t GetStartSample();
  uint32_t GetUsable();
  CHvslStrLoader* GetLoader();
  void RaiseReaderPriority();
  // The stream can give nothing more: a decoding failure, or no data even
  // right after the seek to the loop point.
  bool IsExhausted();

  // Reader steps taken (tests).
  uint64_t reader_steps() const { return steps_.load(); }

 private:
  HRESULT StartLocked(CHvslStrLoader* loader, uint32_t position, uint32_t unit, uint32_t loop_start);
  HRESULT StopThread();
  static int ReaderEntry(void* self);
  bool Step();

  platform::RecursiveLock lock_;
  platform::RecursiveLock ring_lock_;
  CHvslStrLoader* loader_ = nullptr;
  uint32_t loop_point_ = 0;
  uint32_t start_sample_ = 0;
  std::optional<platform::Thread> thread_;
  std::optional<platform::Event> data_wanted_;
  uint8_t* ring_ = nullptr;
  uint32_t ring_size_ = 0;
  uint32_t usable_ = 0;
  uint32_t read_pos_ = 0;
  uint32_t filled_ = 0;
  std::atomic<bool> stop_requested_{false};
  bool exhausted_ = false;
  uint32_t empty_reads_ = 0;
  std::atomic<uint64_t> steps_{0};
};

}  // namespace hvsl
