/*
 * Draws and reads the 16-bit code strip in BGRA pixels, and decodes movie files with FFmpeg to get
 * such pixels. Demuxer handles the file: once Open has succeeded, Decode hands frames one at a
 * time to a callback, which converts those it wants with ToBgra. ReadMovieCodes does this for the
 * whole file, while DecodeFrameAt stops as soon as a frame lies past the requested time. Both
 * decode from the start of the file and never seek.
 */
#include "tools/mkmovie/frame_code.h"

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace mkmovie {
namespace {

// The weights add up to 256, so the shift by 8 keeps the result in 0..255. They follow BGRA byte
// order, blue first.
int Luma(const uint8_t* bgra, int stride, int x, int y) {
  const uint8_t* p = bgra + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4;
  return (p[0] * 29 + p[1] * 150 + p[2] * 77) >> 8;
}

struct Demuxer {
  AVFormatContext* format = nullptr;
  AVCodecContext* decoder = nullptr;
  SwsContext* scaler = nullptr;
  int stream = -1;
  // The three release calls accept null, so this also cleans up after an Open that failed halfway.
  ~Demuxer() {
    sws_freeContext(scaler);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
  }
  bool Open(const std::string& path, std::string* error) {
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
      *error = "cannot open " + path;
      return false;
    }
    if (avformat_find_stream_info(format, nullptr) < 0) {
      *error = "no stream information in " + path;
      return false;
    }
    const AVCodec* codec = nullptr;
    stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream < 0 || !codec) {
      *error = "no video in " + path;
      return false;
    }
    decoder = avcodec_alloc_context3(codec);
    if (!decoder || avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar) < 0 ||
        avcodec_open2(decoder, codec, nullptr) < 0) {
      *error = "cannot decode the video of " + path;
      return false;
    }
    return true;
  }
  // The container's start time is in microseconds (AV_TIME_BASE): 1500000 gives 1500. A file that
  // states none counts from 0.
  int64_t StartMs() const {
    return format->start_time == AV_NOPTS_VALUE ? 0 : av_rescale(format->start_time, 1000, AV_TIME_BASE);
  }
  // Subtracting the container's start makes times relative: a frame at 3067 ms in a file starting
  // at 3000 gives 67. A frame without a timestamp is taken as 0 before the subtraction.
  int64_t FrameMs(const AVFrame* frame) const {
    const int64_t pts = frame->best_effort_timestamp == AV_NOPTS_VALUE ? 0 : frame->best_effort_timestamp;
    return av_rescale_q(pts, format->streams[stream]->time_base, AVRational{1, 1000}) - StartMs();
  }
  void ToBgra(const AVFrame* frame, std::vector<uint8_t>* bgra) {
    // The context is reused while size and pixel format stay the same, and rebuilt when a frame
    // changes them. Source and target sizes are equal, so only the pixel format is converted.
    scaler = sws_getCachedContext(scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                  frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    bgra->assign(static_cast<size_t>(frame->width) * frame->height * 4, 0);
    uint8_t* planes[1] = {bgra->data()};
    const int strides[1] = {frame->width * 4};
    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
  }
  // Calls `visit(frame)` for every decoded frame until it answers false.
  template <typename Visit>
  void Decode(Visit visit) {
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool go = true;
    bool flushed = false;
    while (go && !flushed) {
      if (av_read_frame(format, packet) < 0) {
        // At the end of the input a null packet puts the decoder into draining mode, so the loop
        // below still gets the frames it was holding back.
        avcodec_send_packet(decoder, nullptr);
        flushed = true;
      } else {
        const bool ours = packet->stream_index == stream;
        if (ours) avcodec_send_packet(decoder, packet);
        // The packet is reused for the next read, so its data is released here, also when it
        // belongs to another stream.
        av_packet_unref(packet);
        if (!ours) continue;
      }
      while (go && avcodec_receive_frame(decoder, frame) == 0) go = visit(frame);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
  }
};

}  // namespace

void DrawFrameCode(uint8_t* bgra, int width, int height, int stride, int code) {
  const int cell = width / kCodeCellsAcross;
  // A cell narrower than one pixel or taller than the picture draws nothing at all.
  if (cell < 1 || cell > height) return;
  for (int index = 0; index < kCodeBits + 2; ++index) {
    // Cells 0 and 1 are the sync pair; cell 2 holds bit 15 and cell 17 bit 0. Code 5 thus whitens
    // cells 15 and 17 besides the sync cell. Higher bits of `code` are not drawn.
    const bool white = index == 0 || (index >= 2 && ((code >> (kCodeBits + 1 - index)) & 1));
    for (int y = 0; y < cell; ++y) {
      uint8_t* row = bgra + static_cast<size_t>(y) * stride + static_cast<size_t>(index) * cell * 4;
      for (int x = 0; x < cell; ++x) {
        row[x * 4 + 0] = row[x * 4 + 1] = row[x * 4 + 2] = white ? 255 : 0;
        row[x * 4 + 3] = 255;
      }
    }
  }
}

int ReadFrameCode(const uint8_t* bgra, int width, int height, int stride) {
  // Kept fractional so that the sample points follow a scaled picture. At width 320 a cell is 16,
  // the row is 8 and the centres lie at 8, 24, 40 up to 280.
  const double cell = static_cast<double>(width) / kCodeCellsAcross;
  const int y = static_cast<int>(cell / 2);
  if (cell < 2 || y >= height) return -1;
  const auto centre = [&](int index) { return static_cast<int>((index + 0.5) * cell); };
  // No single brightness is both at least 160 and at most 96, so a flat area is never taken for a
  // sync pair.
  if (Luma(bgra, stride, centre(0), y) < 160 || Luma(bgra, stride, centre(1), y) > 96) return -1;
  int code = 0;
  for (int bit = 0; bit < kCodeBits; ++bit) code = (code << 1) | (Luma(bgra, stride, centre(2 + bit), y) >= 128);
  return code;
}

bool ReadMovieCodes(const std::string& path, std::vector<CodedFrame>* frames, std::string* error) {
  frames->clear();
  Demuxer demuxer;
  if (!demuxer.Open(path, error)) return false;
  std::vector<uint8_t> bgra;
  // A frame without a readable strip stays in the list with code -1, so the list has one entry per
  // decoded frame.
  demuxer.Decode([&](const AVFrame* frame) {
    demuxer.ToBgra(frame, &bgra);
    frames->push_back(
        {demuxer.FrameMs(frame), ReadFrameCode(bgra.data(), frame->width, frame->height, frame->width * 4)});
    return true;
  });
  return true;
}

bool DecodeFrameAt(const std::string& path, int64_t ms, std::vector<uint8_t>* bgra, int* width, int* height,
                   std::string* error) {
  Demuxer demuxer;
  if (!demuxer.Open(path, error)) return false;
  bool found = false;
  demuxer.Decode([&](const AVFrame* frame) {
    // Each frame overwrites the previous one until one is later than `ms`. With frames at 0, 67
    // and 133, asking for 100 keeps 67 and stops at 133. The first frame is accepted even if it is
    // later than `ms`.
    if (found && demuxer.FrameMs(frame) > ms) return false;
    demuxer.ToBgra(frame, bgra);
    *width = frame->width;
    *height = frame->height;
    found = true;
    return true;
  });
  if (!found) *error = "no frame in " + path;
  return found;
}

}  // namespace mkmovie
