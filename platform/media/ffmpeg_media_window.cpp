// The media window over FFmpeg's libraries: libavformat demuxes, libavcodec
// decodes, libswscale crops and stretches the picture into BGRA at the
// window's size and libswresample turns the sound into 48 kHz stereo for
// the device's streaming buffer (media_audio_ring.h).
//
// Normally one decoder thread per open movie keeps a queue of up to eight
// pictures and a second of sound ahead of the clock, which is the sound's
// play cursor when the movie has sound and a device was given, else
// platform::Clock. Whoever decodes owns the demuxer and the decoders: the
// thread while it runs, the window thread once it has parked the thread
// (seeking, stopping, moving).
//
// In synchronous mode (a test clock, or ORVEX_MEDIA_SYNC=1) there is no
// thread and no sound: the picture for the current position is decoded
// when the presenter asks for it, so a frame taken at a given clock time is
// always the same.
#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/clock_replaced.h"
#include "platform/media/media_audio_ring.h"
#include "platform/media/media_window.h"
#include "platform/present/presenter.h"
#include "platform/thread.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace platform {
namespace {

constexpr int kMaxVideoSide = 4096;
constexpr size_t kPictureQueue = 8;
constexpr uint64_t kSoundAhead = MediaAudioRing::kRate;       // one second waiting for the ring
constexpr uint64_t kPrimedSound = MediaAudioRing::kRate / 4;  // placed before the cursor starts

int64_t ToMs(int64_t value, AVRational time_base) { return av_rescale_q(value, time_base, AVRational{1, 1000}); }

bool SynchronousMode() {
  const char* sync = std::getenv("ORVEX_MEDIA_SYNC");
  return IsClockReplaced() || (sync != nullptr && std::strcmp(sync, "1") == 0);
}

struct Picture {
  int64_t ms = -1;
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

struct Sound {
  uint64_t index = 0;  // the ring's frame index of the first frame
  std::vector<int16_t> samples;
  size_t taken = 0;  // frames already placed
};

class FfmpegMediaWindow final : public MediaWindow, public PresentOverlay {
 public:
  explicit FfmpegMediaWindow(bool threaded) : threaded_(threaded) {}
  ~FfmpegMediaWindow() override { Close(); }

  bool Open(const std::string& path, audio::IDirectSound8* device) {
    if (avformat_open_input(&format_, path.c_str(), nullptr, nullptr) < 0) return false;
    if (avformat_find_stream_info(format_, nullptr) < 0) return false;
    const AVCodec* codec = nullptr;
    video_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    audio_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (video_ >= 0) {
      const AVCodecParameters* par = format_->streams[video_]->codecpar;
      if (codec == nullptr || par->width <= 0 || par->height <= 0 || par->width > kMaxVideoSide ||
          par->height > kMaxVideoSide)
        return false;
      if (!OpenDecoder(codec, par, &decoder_)) return false;
      source_ = {0, 0, par->width, par->height};
    }
    if (video_ < 0 && audio_ < 0) return false;
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    held_ = av_frame_alloc();
    if (!packet_ || !frame_ || !held_) return false;
    MeasureLength();
    // Sound only with a thread and a device; a movie whose sound does not
    // decode still plays its pictures.
    if (threaded_ && device != nullptr && audio_ >= 0 && OpenSound()) ring_ = MediaAudioRing::Create(device);
    if (threaded_) {
      if (!thread_.Create(&FfmpegMediaWindow::Entry, this, 0)) return false;
      thread_.SetName("movie decoder");
      thread_.Resume();
    }
    return true;
  }

  int Play() override {
    if (closed_) return 1;
    if (mode_ == kMediaModePlay) return 0;
    if (mode_ == kMediaModePause) {
      Resume();
      return 0;
    }
    if (!Seek(position_ms_ >= length_ms_ ? 0 : position_ms_)) return 1;
    Start();
    return 0;
  }

  int PlayFrom(int64_t ms) override {
    if (closed_) return 1;
    if (!Seek(std::clamp<int64_t>(ms, 0, std::max<int64_t>(0, length_ms_ - 1)))) return 1;
    Start();
    return 0;
  }

  void Stop() override {
    if (mode_ == kMediaModeStop) return;
    position_ms_ = PositionMs();
    mode_ = kMediaModeStop;
    Park();
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
    sound_.clear();
    if (ring_) ring_->Reset();
  }

  void Pause() override {
    if (mode_ != kMediaModePlay) return;
    position_ms_ = PositionMs();
    if (mode_ != kMediaModePlay) return;
    mode_ = kMediaModePause;
    if (ring_) ring_->Halt();
  }

  void Resume() override {
    if (mode_ != kMediaModePause) return;
    mode_ = kMediaModePlay;
    started_at_ = Clock::NowMs();
    if (ring_) ring_->Start();
  }

  void Close() override {
    if (closed_) return;
    Stop();
    Show(false);
    closed_ = true;
    if (thread_.IsCreated()) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
      }
      work_.notify_all();
      thread_.Join();
    }
    ring_.reset();
    swr_free(&resampler_);
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    av_frame_free(&frame_);
    av_frame_free(&held_);
    av_packet_free(&packet_);
    avcodec_free_context(&decoder_);
    avcodec_free_context(&sound_decoder_);
    avformat_close_input(&format_);
  }

  int Mode() override {
    if (mode_ == kMediaModePlay) PositionMs();  // notices the end
    return mode_;
  }

  int64_t PositionMs() override {
    if (mode_ != kMediaModePlay) return position_ms_;
    const int64_t now = ring_ ? base_ms_ + static_cast<int64_t>(ring_->PlayedFrames() * 1000 / MediaAudioRing::kRate)
                              : position_ms_ + static_cast<uint32_t>(Clock::NowMs() - started_at_);
    if (now < length_ms_) {
      if (threaded_) TakePicturesUpTo(now);
      return now;
    }
    position_ms_ = length_ms_;
    mode_ = kMediaModeStop;
    if (ring_) ring_->Halt();
    return position_ms_;
  }

  int64_t LengthMs() override { return length_ms_; }

  void SetVolume(int volume) override {
    volume_ = std::clamp(volume, 0, 1000);
    if (ring_) ring_->SetVolume(MediaVolumeToBufferVolume(volume_));
  }

  bool GetSource(Rect* source) override {
    if (video_ < 0 || closed_) return false;
    *source = source_;
    return true;
  }

  bool PutSource(const Rect& source) override {
    if (video_ < 0 || closed_) return false;
    const AVCodecParameters* par = format_->streams[video_]->codecpar;
    if (source.left < 0 || source.top < 0 || source.right > par->width || source.bottom > par->height ||
        source.Width() <= 0 || source.Height() <= 0)
      return false;
    // Chroma planes start at even rows and columns.
    const Rect even{source.left & ~1, source.top & ~1, source.right, source.bottom};
    if (even == source_) return true;
    Repicture([&] { source_ = even; });
    return true;
  }

  void Move(int x, int y, int width, int height) override {
    const Rect place{x, y, x + std::max(0, width), y + std::max(0, height)};
    if (place.Width() == place_.Width() && place.Height() == place_.Height()) {
      place_ = place;
      return;
    }
    Repicture([&] { place_ = place; });
  }

  void Show(bool shown) override {
    shown_ = shown && !closed_ && video_ >= 0;
    if (shown_) {
      SetPresentOverlay(this);
    } else if (GetPresentOverlay() == this) {
      SetPresentOverlay(nullptr);
    }
  }

  bool CurrentPicture(OverlayPicture* picture, Rect* rect) override {
    if (!shown_ || closed_ || place_.Width() <= 0 || place_.Height() <= 0) return false;
    const int64_t now = PositionMs();
    if (!threaded_) DecodeThrough(now);
    TakePicturesUpTo(now);
    if (shown_picture_.ms < 0 || shown_picture_.width != place_.Width() || shown_picture_.height != place_.Height())
      return false;
    *picture = {shown_picture_.pixels.data(), shown_picture_.width, shown_picture_.height, shown_picture_.width};
    *rect = place_;
    return true;
  }

 private:
  static bool OpenDecoder(const AVCodec* codec, const AVCodecParameters* par, AVCodecContext** out) {
    *out = avcodec_alloc_context3(codec);
    if (*out == nullptr || avcodec_parameters_to_context(*out, par) < 0) return false;
    (*out)->thread_count = 1;
    return avcodec_open2(*out, codec, nullptr) >= 0;
  }

  bool OpenSound() {
    const AVCodecParameters* par = format_->streams[audio_]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (codec == nullptr || !OpenDecoder(codec, par, &sound_decoder_)) return false;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    return swr_alloc_set_opts2(&resampler_, &stereo, AV_SAMPLE_FMT_S16, MediaAudioRing::kRate,
                               &sound_decoder_->ch_layout, sound_decoder_->sample_fmt, sound_decoder_->sample_rate, 0,
                               nullptr) >= 0 &&
           swr_init(resampler_) >= 0;
  }

  void MeasureLength() {
    int64_t start = INT64_MAX;
    int64_t end = 0;
    for (const int index : {video_, audio_}) {
      if (index < 0) continue;
      const AVStream* stream = format_->streams[index];
      const int64_t first = stream->start_time == AV_NOPTS_VALUE ? 0 : ToMs(stream->start_time, stream->time_base);
      start = std::min(start, first);
      if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        end = std::max(end, first + ToMs(stream->duration, stream->time_base));
    }
    if (start == INT64_MAX) start = 0;
    if (end <= start && format_->duration > 0) end = start + av_rescale(format_->duration, 1000, AV_TIME_BASE);
    start_ms_ = start;
    length_ms_ = std::max<int64_t>(0, end - start);
  }

  void Start() {
    mode_ = kMediaModePlay;
    started_at_ = Clock::NowMs();
    if (ring_) ring_->Start();
    Unpark();
  }

  // ----- The decoder thread ----------------------------------------------------

  static int Entry(void* self) {
    static_cast<FfmpegMediaWindow*>(self)->Run();
    return 0;
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
      if (!running_ || !WantsMoreLocked()) {
        PlaceSoundLocked();
        work_.wait_for(lock, std::chrono::milliseconds(10));
        continue;
      }
      busy_ = true;
      lock.unlock();
      const bool more = DecodeStep();
      lock.lock();
      PlaceSoundLocked();
      if (!more) end_of_file_ = true;
      busy_ = false;
      idle_.notify_all();
    }
  }

  bool WantsMoreLocked() const {
    if (end_of_file_) return false;
    if (video_ >= 0 && queue_.size() >= kPictureQueue) return false;
    uint64_t waiting = 0;
    for (const Sound& s : sound_) waiting += s.samples.size() / MediaAudioRing::kChannels - s.taken;
    return waiting < kSoundAhead;
  }

  // The thread stops decoding and leaves the decoders to the caller.
  void Park() {
    if (!threaded_) return;
    std::unique_lock<std::mutex> lock(mutex_);
    running_ = false;
    idle_.wait(lock, [this] { return !busy_; });
  }

  void Unpark() {
    if (!threaded_) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      running_ = true;
    }
    work_.notify_all();
  }

  // A new size or crop: the queued pictures are of the old one, so the
  // movie is decoded again from where it stands.
  template <typename Change>
  void Repicture(Change change) {
    const int mode = mode_;
    if (mode == kMediaModeStop && last_pushed_ms_ < 0 && held_ms_ < 0) {
      change();  // nothing decoded yet
      return;
    }
    const int64_t at = PositionMs();
    Park();
    change();
    shown_picture_ = {};
    if (!Seek(at)) return;
    if (mode == kMediaModePlay) Start();
  }

  // ----- Decoding (by whoever owns the decoders) --------------------------

  // Goes to `ms`: pictures and sound from there on, the clock at `ms`.
  bool Seek(int64_t ms) {
    Park();
    position_ms_ = base_ms_ = ms;
    started_at_ = Clock::NowMs();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.clear();
      sound_.clear();
      end_of_file_ = false;
      if (ring_) ring_->Reset();
    }
    const int stream = video_ >= 0 ? video_ : audio_;
    const AVRational base = format_->streams[stream]->time_base;
    const int64_t target = av_rescale_q(ms + start_ms_, AVRational{1, 1000}, base);
    if (av_seek_frame(format_, stream, target, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(format_, stream, target, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
      return false;
    if (decoder_) avcodec_flush_buffers(decoder_);
    if (sound_decoder_) {
      avcodec_flush_buffers(sound_decoder_);
      swr_init(resampler_);
    }
    av_frame_unref(held_);
    held_ms_ = -1;
    target_ms_ = ms;
    next_sound_index_ = -1;
    draining_ = false;
    Prime();
    return true;
  }

  // Decodes up to the picture that contains the target and a little sound,
  // so play starts at once.
  void Prime() {
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        PlaceSoundLocked();
        const bool pictured = video_ < 0 || !queue_.empty();
        const bool sounded = !ring_ || ring_->Buffered() >= kPrimedSound;
        if (end_of_file_ || (pictured && sounded)) return;
      }
      if (!DecodeStep()) {
        std::lock_guard<std::mutex> lock(mutex_);
        end_of_file_ = true;
      }
    }
  }

  // Synchronous mode: decodes until the picture after `ms` is known.
  void DecodeThrough(int64_t ms) {
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (end_of_file_ || (!queue_.empty() && queue_.back().ms > ms)) return;
        // Pictures before `ms` need no scaling.
        if (queue_.empty()) target_ms_ = std::max(target_ms_, ms);
      }
      if (!DecodeStep()) {
        std::lock_guard<std::mutex> lock(mutex_);
        end_of_file_ = true;
      }
    }
  }

  // Reads and decodes one packet; false at the end of the file (or where
  // it breaks), once the decoders are drained.
  bool DecodeStep() {
    if (!draining_) {
      const int read = av_read_frame(format_, packet_);
      if (read >= 0) {
        if (packet_->stream_index == video_ && decoder_) {
          avcodec_send_packet(decoder_, packet_);
          ReceivePictures();
        } else if (packet_->stream_index == audio_ && sound_decoder_) {
          avcodec_send_packet(sound_decoder_, packet_);
          ReceiveSound();
        }
        av_packet_unref(packet_);
        return true;
      }
      draining_ = true;
      if (decoder_) avcodec_send_packet(decoder_, nullptr);
      if (sound_decoder_) avcodec_send_packet(sound_decoder_, nullptr);
    }
    if (decoder_) ReceivePictures();
    if (sound_decoder_) ReceiveSound();
    if (held_ms_ >= 0) {
      PushPicture(held_, held_ms_);
      av_frame_unref(held_);
      held_ms_ = -1;
    }
    return false;
  }

  int64_t FrameMs(const AVFrame* frame, int stream, int64_t previous) const {
    const int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    if (pts == AV_NOPTS_VALUE) return previous + 1;
    return ToMs(pts, format_->streams[stream]->time_base) - start_ms_;
  }

  // Pictures up to the target are held, only the last of them is scaled.
  void ReceivePictures() {
    while (avcodec_receive_frame(decoder_, frame_) == 0) {
      const int64_t ms = std::max<int64_t>(0, FrameMs(frame_, video_, std::max(held_ms_, last_pushed_ms_)));
      if (ms <= target_ms_) {
        av_frame_unref(held_);
        av_frame_move_ref(held_, frame_);
        held_ms_ = ms;
        continue;
      }
      if (held_ms_ >= 0) {
        PushPicture(held_, held_ms_);
        av_frame_unref(held_);
        held_ms_ = -1;
      }
      PushPicture(frame_, ms);
      av_frame_unref(frame_);
    }
  }

  void PushPicture(const AVFrame* frame, int64_t ms) {
    Picture picture;
    picture.ms = ms;
    Scale(frame, &picture);
    last_pushed_ms_ = ms;
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(picture));
  }

  void Scale(const AVFrame* frame, Picture* out) {
    const int w = place_.Width();
    const int h = place_.Height();
    if (w <= 0 || h <= 0) return;
    out->width = w;
    out->height = h;
    out->pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0xFF000000u);
    const auto pix_fmt = static_cast<AVPixelFormat>(frame->format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(pix_fmt);
    const Rect crop{source_.left, source_.top, std::min(source_.right, frame->width),
                    std::min(source_.bottom, frame->height)};
    if (desc == nullptr || crop.Width() <= 0 || crop.Height() <= 0) return;
    scaler_ = sws_getCachedContext(scaler_, crop.Width(), crop.Height(), pix_fmt, w, h, AV_PIX_FMT_BGRA, SWS_BILINEAR,
                                   nullptr, nullptr, nullptr);
    if (scaler_ == nullptr) return;
    const uint8_t* planes[4] = {};
    for (int i = 0; i < 4 && frame->data[i]; ++i) {
      const bool chroma = (i == 1 || i == 2) && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
      const int x = chroma ? crop.left >> desc->log2_chroma_w : crop.left;
      const int y = chroma ? crop.top >> desc->log2_chroma_h : crop.top;
      planes[i] = frame->data[i] + static_cast<ptrdiff_t>(y) * frame->linesize[i] +
                  static_cast<ptrdiff_t>(x) * (desc->comp[0].step > 0 && i == 0 ? desc->comp[0].step : 1);
    }
    uint8_t* pixels[1] = {reinterpret_cast<uint8_t*>(out->pixels.data())};
    const int stride[1] = {w * 4};
    sws_scale(scaler_, planes, frame->linesize, 0, crop.Height(), pixels, stride);
  }

  // Sound frames become 48 kHz stereo placed at the ring's frame index of
  // their time; what comes before the seek target falls before index 0
  // and is dropped.
  void ReceiveSound() {
    while (avcodec_receive_frame(sound_decoder_, frame_) == 0) {
      if (next_sound_index_ < 0) {
        const int64_t ms = FrameMs(frame_, audio_, 0);
        next_sound_index_ = (ms - base_ms_) * static_cast<int64_t>(MediaAudioRing::kRate) / 1000;
      }
      const int room = swr_get_out_samples(resampler_, frame_->nb_samples);
      if (room <= 0) {
        av_frame_unref(frame_);
        continue;
      }
      Sound sound;
      sound.samples.resize(static_cast<size_t>(room) * MediaAudioRing::kChannels);
      uint8_t* out[1] = {reinterpret_cast<uint8_t*>(sound.samples.data())};
      const int made =
          swr_convert(resampler_, out, room, const_cast<const uint8_t**>(frame_->extended_data), frame_->nb_samples);
      av_frame_unref(frame_);
      if (made <= 0) continue;
      sound.samples.resize(static_cast<size_t>(made) * MediaAudioRing::kChannels);
      const int64_t index = next_sound_index_;
      next_sound_index_ += made;
      if (index + made <= 0) continue;
      if (index < 0) {
        sound.samples.erase(sound.samples.begin(), sound.samples.begin() + (-index) * MediaAudioRing::kChannels);
        sound.index = 0;
      } else {
        sound.index = static_cast<uint64_t>(index);
      }
      std::lock_guard<std::mutex> lock(mutex_);
      sound_.push_back(std::move(sound));
    }
  }

  void PlaceSoundLocked() {
    if (!ring_) return;
    while (!sound_.empty()) {
      Sound& s = sound_.front();
      const uint32_t frames = static_cast<uint32_t>(s.samples.size() / MediaAudioRing::kChannels - s.taken);
      const uint32_t placed =
          ring_->Place(s.index + s.taken, s.samples.data() + s.taken * MediaAudioRing::kChannels, frames);
      s.taken += placed;
      if (placed < frames) return;
      sound_.pop_front();
    }
  }

  // The shown picture becomes the last queued one at or before `ms`.
  void TakePicturesUpTo(int64_t ms) {
    bool took = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      while (!queue_.empty() && queue_.front().ms <= ms) {
        shown_picture_ = std::move(queue_.front());
        queue_.pop_front();
        took = true;
      }
    }
    if (took && threaded_) work_.notify_all();
  }

  const bool threaded_;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* decoder_ = nullptr;
  AVCodecContext* sound_decoder_ = nullptr;
  SwrContext* resampler_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVFrame* held_ = nullptr;
  SwsContext* scaler_ = nullptr;
  int video_ = -1;
  int audio_ = -1;
  int64_t start_ms_ = 0;
  int64_t length_ms_ = 0;

  // The window thread's state.
  int mode_ = kMediaModeStop;
  int64_t position_ms_ = 0;  // while playing without sound: the position at started_at_
  uint32_t started_at_ = 0;
  bool closed_ = false;
  bool shown_ = false;
  int volume_ = 1000;
  Picture shown_picture_;

  // The decoders' owner's state; changed by the window thread only while
  // the decoder thread is parked.
  Rect source_{};
  Rect place_{};
  int64_t base_ms_ = 0;  // the position at the ring's frame 0
  int64_t target_ms_ = -1;
  int64_t held_ms_ = -1;
  int64_t last_pushed_ms_ = -1;
  int64_t next_sound_index_ = -1;
  bool draining_ = false;

  // Shared, under mutex_.
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable idle_;
  std::deque<Picture> queue_;
  std::deque<Sound> sound_;
  bool running_ = false;
  bool busy_ = false;
  bool quit_ = false;
  bool end_of_file_ = false;

  std::unique_ptr<MediaAudioRing> ring_;
  Thread thread_;
};

}  // namespace

std::unique_ptr<MediaWindow> CreateFfmpegMediaWindow(const std::string& native_path, audio::IDirectSound8* device) {
  av_log_set_level(AV_LOG_QUIET);
  auto window = std::make_unique<FfmpegMediaWindow>(!SynchronousMode());
  if (!window->Open(native_path, device)) return nullptr;
  return window;
}

}  // namespace platform
