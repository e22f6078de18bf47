// The media window over FFmpeg's libraries: libavformat demuxes, libavcodec
// decodes and libswscale crops and stretches the picture into BGRA at the
// window's size. The picture of the current position is decoded when the
// presenter asks for it (see media_window.h).
#include <algorithm>
#include <vector>

#include "platform/clock.h"
#include "platform/media/media_window.h"
#include "platform/present/presenter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace platform {
namespace {

constexpr int kMaxVideoSide = 4096;

int64_t ToMs(int64_t value, AVRational time_base) { return av_rescale_q(value, time_base, AVRational{1, 1000}); }

class FfmpegMediaWindow final : public MediaWindow, public PresentOverlay {
 public:
  ~FfmpegMediaWindow() override { Close(); }

  bool Open(const std::string& path) {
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
      decoder_ = avcodec_alloc_context3(codec);
      if (decoder_ == nullptr || avcodec_parameters_to_context(decoder_, par) < 0) return false;
      decoder_->thread_count = 1;
      if (avcodec_open2(decoder_, codec, nullptr) < 0) return false;
      source_ = {0, 0, par->width, par->height};
      packet_ = av_packet_alloc();
      current_ = av_frame_alloc();
      pending_ = av_frame_alloc();
      if (!packet_ || !current_ || !pending_) return false;
    }
    if (video_ < 0 && audio_ < 0) return false;
    MeasureLength();
    return true;
  }

  int Play() override {
    if (closed_) return 1;
    if (mode_ == kMediaModePlay) return 0;
    if (mode_ == kMediaModePause) {
      Resume();
      return 0;
    }
    if (position_ms_ >= length_ms_ && !Seek(0)) return 1;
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
  }

  void Pause() override {
    if (mode_ != kMediaModePlay) return;
    position_ms_ = PositionMs();
    if (mode_ == kMediaModePlay) mode_ = kMediaModePause;
  }

  void Resume() override {
    if (mode_ != kMediaModePause) return;
    Start();
  }

  void Close() override {
    if (closed_) return;
    Stop();
    Show(false);
    closed_ = true;
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    av_frame_free(&current_);
    av_frame_free(&pending_);
    av_packet_free(&packet_);
    avcodec_free_context(&decoder_);
    avformat_close_input(&format_);
  }

  int Mode() override {
    if (mode_ == kMediaModePlay) PositionMs();  // notices the end
    return mode_;
  }

  int64_t PositionMs() override {
    if (mode_ != kMediaModePlay) return position_ms_;
    const int64_t now = position_ms_ + static_cast<uint32_t>(Clock::NowMs() - started_at_);
    if (now < length_ms_) return now;
    position_ms_ = length_ms_;
    mode_ = kMediaModeStop;
    return position_ms_;
  }

  int64_t LengthMs() override { return length_ms_; }

  void SetVolume(int volume) override { volume_ = std::clamp(volume, 0, 1000); }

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
    source_ = {source.left & ~1, source.top & ~1, source.right, source.bottom};
    picture_ms_ = -1;
    return true;
  }

  void Move(int x, int y, int width, int height) override {
    place_ = {x, y, x + std::max(0, width), y + std::max(0, height)};
    picture_ms_ = -1;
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
    DecodeUpTo(PositionMs());
    if (current_ms_ < 0) return false;
    if (picture_ms_ != current_ms_) Scale();
    *picture = {pixels_.data(), place_.Width(), place_.Height(), place_.Width()};
    *rect = place_;
    return true;
  }

 private:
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
  }

  // Goes to `ms` and decodes up to the frame that contains it.
  bool Seek(int64_t ms) {
    position_ms_ = ms;
    if (video_ < 0) return true;
    const AVStream* stream = format_->streams[video_];
    const int64_t target = av_rescale_q(ms + start_ms_, AVRational{1, 1000}, stream->time_base);
    if (av_seek_frame(format_, video_, target, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(format_, video_, target, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
      return false;
    avcodec_flush_buffers(decoder_);
    av_frame_unref(current_);
    av_frame_unref(pending_);
    current_ms_ = pending_ms_ = picture_ms_ = -1;
    at_end_ = false;
    DecodeUpTo(ms);
    return true;
  }

  int64_t FrameMs(const AVFrame* frame) const {
    const int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    if (pts == AV_NOPTS_VALUE) return current_ms_ + 1;
    return ToMs(pts, format_->streams[video_]->time_base) - start_ms_;
  }

  // The current frame becomes the last one whose time is at or before `ms`.
  void DecodeUpTo(int64_t ms) {
    if (video_ < 0) return;
    for (;;) {
      if (pending_ms_ >= 0) {
        // A frame before the seek target's keyframe region counts as
        // earlier; one ahead of `ms` waits for its time.
        if (pending_ms_ > ms && current_ms_ >= 0) return;
        av_frame_unref(current_);
        av_frame_move_ref(current_, pending_);
        current_ms_ = pending_ms_;
        pending_ms_ = -1;
        if (current_ms_ > ms) return;
      }
      if (at_end_ || !DecodeNext()) return;
    }
  }

  bool DecodeNext() {
    for (;;) {
      const int received = avcodec_receive_frame(decoder_, pending_);
      if (received == 0) {
        pending_ms_ = std::max<int64_t>(0, FrameMs(pending_));
        return true;
      }
      if (received != AVERROR(EAGAIN)) {
        at_end_ = true;
        return false;
      }
      const int read = av_read_frame(format_, packet_);
      if (read < 0) {
        avcodec_send_packet(decoder_, nullptr);
        continue;
      }
      if (packet_->stream_index == video_) avcodec_send_packet(decoder_, packet_);
      av_packet_unref(packet_);
    }
  }

  void Scale() {
    const int w = place_.Width();
    const int h = place_.Height();
    pixels_.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0xFF000000u);
    const auto pix_fmt = static_cast<AVPixelFormat>(current_->format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(pix_fmt);
    const Rect crop{source_.left, source_.top, std::min(source_.right, current_->width),
                    std::min(source_.bottom, current_->height)};
    if (desc == nullptr || crop.Width() <= 0 || crop.Height() <= 0) return;
    scaler_ = sws_getCachedContext(scaler_, crop.Width(), crop.Height(), pix_fmt, w, h, AV_PIX_FMT_BGRA, SWS_BILINEAR,
                                   nullptr, nullptr, nullptr);
    if (scaler_ == nullptr) return;
    const uint8_t* planes[4] = {};
    for (int i = 0; i < 4 && current_->data[i]; ++i) {
      const bool chroma = (i == 1 || i == 2) && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
      const int x = chroma ? crop.left >> desc->log2_chroma_w : crop.left;
      const int y = chroma ? crop.top >> desc->log2_chroma_h : crop.top;
      planes[i] = current_->data[i] + static_cast<ptrdiff_t>(y) * current_->linesize[i] +
                  static_cast<ptrdiff_t>(x) * (desc->comp[0].step > 0 && i == 0 ? desc->comp[0].step : 1);
    }
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(pixels_.data())};
    const int out_stride[1] = {w * 4};
    sws_scale(scaler_, planes, current_->linesize, 0, crop.Height(), out, out_stride);
    picture_ms_ = current_ms_;
  }

  AVFormatContext* format_ = nullptr;
  AVCodecContext* decoder_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* current_ = nullptr;
  AVFrame* pending_ = nullptr;
  SwsContext* scaler_ = nullptr;
  int video_ = -1;
  int audio_ = -1;
  int64_t start_ms_ = 0;
  int64_t length_ms_ = 0;
  int mode_ = kMediaModeStop;
  int64_t position_ms_ = 0;  // while playing: the position at started_at_
  uint32_t started_at_ = 0;
  int64_t current_ms_ = -1;
  int64_t pending_ms_ = -1;
  int64_t picture_ms_ = -1;
  bool at_end_ = false;
  bool closed_ = false;
  bool shown_ = false;
  int volume_ = 1000;
  Rect source_{};
  Rect place_{};
  std::vector<uint32_t> pixels_;
};

}  // namespace

std::unique_ptr<MediaWindow> CreateFfmpegMediaWindow(const std::string& native_path, audio::IDirectSound8*) {
  av_log_set_level(AV_LOG_QUIET);
  auto window = std::make_unique<FfmpegMediaWindow>();
  if (!window->Open(native_path)) return nullptr;
  return window;
}

}  // namespace platform
