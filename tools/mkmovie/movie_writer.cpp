/*
 * Encodes a MovieSpec to an ASF file held in a string. EncodeMovie opens an encoder per requested
 * stream, writes the header, then repeatedly makes the picture or block of sound that is due next
 * and passes it through Drain, which moves finished packets from encoder to muxer. SegmentAt picks
 * both the background colour and the tone, so the two change together. The order is fixed: header,
 * frames, a flush of each encoder, trailer, and last a flush of the output buffer.
 */
#include "tools/mkmovie/movie_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "tools/mkmovie/frame_code.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace mkmovie {
namespace {

constexpr int kSampleRate = 22050;
constexpr int kAudioBitRate = 24000;
// A fixed quantiser takes the place of a video bit rate; OpenEncoder scales it to FFmpeg's lambda
// units.
constexpr int kQuantiser = 6;
constexpr int kGop = 15;

// The file's bytes, written through a seekable in-memory stream (the ASF
// muxer goes back to fill in the header's sizes and duration).
struct MemoryStream {
  // Not owned: this is the caller's output string, which grows as bytes arrive.
  std::string* bytes;
  int64_t pos = 0;
};

// Grows the string only when the write passes its end, so going back to patch the header keeps
// what follows: 8 bytes written at 20 into 100 leave the size at 100.
int WriteBytes(void* opaque, uint8_t* buf, int size) {
  auto* stream = static_cast<MemoryStream*>(opaque);
  const size_t end = static_cast<size_t>(stream->pos) + static_cast<size_t>(size);
  if (stream->bytes->size() < end) stream->bytes->resize(end);
  std::memcpy(stream->bytes->data() + stream->pos, buf, static_cast<size_t>(size));
  stream->pos = static_cast<int64_t>(end);
  return size;
}

int64_t SeekBytes(void* opaque, int64_t offset, int whence) {
  auto* stream = static_cast<MemoryStream*>(opaque);
  const int64_t size = static_cast<int64_t>(stream->bytes->size());
  // AVSEEK_SIZE only asks for the size and must not move the position.
  if (whence == AVSEEK_SIZE) return size;
  int64_t target = offset;
  // AVSEEK_FORCE may be combined with `whence`, so it is masked out first. SEEK_SET needs no case,
  // since `target` already holds the offset.
  if ((whence & ~AVSEEK_FORCE) == SEEK_CUR) target = stream->pos + offset;
  if ((whence & ~AVSEEK_FORCE) == SEEK_END) target = size + offset;
  if (target < 0) return AVERROR(EINVAL);
  stream->pos = target;
  return target;
}

struct Yuv {
  uint8_t y, u, v;
};

// Limited-range BT.601 of an RGB colour.
Yuv ToYuv(int r, int g, int b) {
  const auto clamp = [](double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
  return {clamp(16 + (65.738 * r + 129.057 * g + 25.064 * b) / 256),
          clamp(128 + (-37.945 * r - 74.494 * g + 112.439 * b) / 256),
          clamp(128 + (112.439 * r - 94.154 * g - 18.285 * b) / 256)};
}

// Mid-tone background colours, one per segment (repeating): never as light
// as a set code bit nor as dark as a clear one.
Yuv SegmentColour(int segment) {
  static constexpr uint8_t kColours[8][3] = {{64, 96, 160},  {160, 80, 64},  {64, 144, 80},  {144, 128, 48},
                                             {112, 64, 144}, {48, 128, 144}, {144, 96, 112}, {96, 112, 64}};
  // Segment 8 has the colour of segment 0 again.
  const auto& c = kColours[segment % 8];
  return ToYuv(c[0], c[1], c[2]);
}

// The chroma planes have half the width and height, so position and size should be even. A 16 x 16
// cell at x 32 fills luma columns 32..47 and chroma columns 16..23.
void FillRect(AVFrame* frame, int x, int y, int w, int h, Yuv colour) {
  for (int row = y; row < y + h; ++row) std::memset(frame->data[0] + row * frame->linesize[0] + x, colour.y, w);
  for (int row = y / 2; row < (y + h) / 2; ++row) {
    std::memset(frame->data[1] + row * frame->linesize[1] + x / 2, colour.u, w / 2);
    std::memset(frame->data[2] + row * frame->linesize[2] + x / 2, colour.v, w / 2);
  }
}

void DrawVideoFrame(AVFrame* frame, const MovieSpec& spec, int index, int segment) {
  FillRect(frame, 0, 0, spec.width, spec.height, SegmentColour(segment));
  // Rounded down to an even size so that cell edges fall on whole chroma samples: width 320 gives
  // 16, and width 340 gives 17, then 16.
  const int cell = spec.width / kCodeCellsAcross / 2 * 2;
  // 235 and 16 are the luma that ToYuv gives for RGB white and black; chroma 128 is neutral.
  const Yuv white{235, 128, 128};
  const Yuv black{16, 128, 128};
  FillRect(frame, 0, 0, cell, cell, white);
  FillRect(frame, cell, 0, cell, cell, black);
  for (int bit = 0; bit < kCodeBits; ++bit) {
    const bool set = (index >> (kCodeBits - 1 - bit)) & 1;
    FillRect(frame, (2 + bit) * cell, 0, cell, cell, set ? white : black);
  }
}

// The context is owned here, but the stream belongs to the format context and is freed with it.
struct Encoder {
  AVCodecContext* context = nullptr;
  AVStream* stream = nullptr;
  ~Encoder() { avcodec_free_context(&context); }
};

// Sends one frame and writes every packet the encoder then has ready, which may be none. A null
// `frame` starts the final flush, after which the encoder takes no more frames.
bool Drain(AVFormatContext* format, Encoder& encoder, AVFrame* frame, std::string* error) {
  if (avcodec_send_frame(encoder.context, frame) < 0) {
    *error = "the encoder refused a frame";
    return false;
  }
  AVPacket* packet = av_packet_alloc();
  int status = 0;
  while ((status = avcodec_receive_packet(encoder.context, packet)) == 0) {
    // The muxer may have chosen its own time base while writing the header. Frame 3 in 1/15 s
    // becomes 200 in a base of 1/1000 s.
    av_packet_rescale_ts(packet, encoder.context->time_base, encoder.stream->time_base);
    packet->stream_index = encoder.stream->index;
    // The call takes over the packet's data and leaves the packet blank, so it can be received
    // into again without an unref.
    if (av_interleaved_write_frame(format, packet) < 0) {
      *error = "the muxer refused a packet";
      av_packet_free(&packet);
      return false;
    }
  }
  av_packet_free(&packet);
  // EAGAIN means the encoder wants more input and EOF that its flush is complete; other codes are
  // real failures.
  if (status != AVERROR(EAGAIN) && status != AVERROR_EOF) {
    *error = "the encoder failed";
    return false;
  }
  return true;
}

bool OpenEncoder(AVFormatContext* format, AVCodecID id, Encoder& encoder, const MovieSpec& spec, std::string* error) {
  const AVCodec* codec = avcodec_find_encoder(id);
  if (!codec) {
    *error = std::string("no encoder ") + avcodec_get_name(id);
    return false;
  }
  encoder.stream = avformat_new_stream(format, nullptr);
  encoder.context = avcodec_alloc_context3(codec);
  if (!encoder.stream || !encoder.context) {
    *error = "out of memory";
    return false;
  }
  AVCodecContext* c = encoder.context;
  // One thread keeps the encoding independent of the machine's core count, as the same spec must
  // give the same bytes.
  c->thread_count = 1;
  c->flags |= AV_CODEC_FLAG_BITEXACT;
  if (codec->type == AVMEDIA_TYPE_VIDEO) {
    c->width = spec.width;
    c->height = spec.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick per frame, so a picture's pts is simply its frame number.
    c->time_base = AVRational{1, spec.fps};
    c->framerate = AVRational{spec.fps, 1};
    c->gop_size = kGop;
    c->max_b_frames = 0;
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = kQuantiser * FF_QP2LAMBDA;
  } else {
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = kSampleRate;
    c->bit_rate = kAudioBitRate;
    av_channel_layout_default(&c->ch_layout, 1);
    // One tick per sample, so audio pts count samples.
    c->time_base = AVRational{1, kSampleRate};
  }
  // Must be set before the encoder is opened, because it decides where the codec's setup data
  // goes.
  if (format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // The parameters are copied after opening, since opening fills in the setup data that the muxer
  // needs.
  if (avcodec_open2(c, codec, nullptr) < 0 || avcodec_parameters_from_context(encoder.stream->codecpar, c) < 0) {
    *error = std::string("cannot open the encoder ") + codec->name;
    return false;
  }
  encoder.stream->time_base = c->time_base;
  return true;
}

}  // namespace

// With boundaries 0, 2000 and 4000, 1999 gives 0, 2000 gives 1 and 4500 gives 2. The loop skips
// entry 0 whatever its value, and relies on ascending order to end on the last boundary reached.
int SegmentAt(const MovieSpec& spec, int ms) {
  int segment = 0;
  for (size_t i = 1; i < spec.boundaries_ms.size(); ++i) {
    if (ms >= spec.boundaries_ms[i]) segment = static_cast<int>(i);
  }
  return segment;
}

// These are the packed version numbers the libraries report at run time, so even a micro release
// changes the text.
std::string CodecLibraryVersions() {
  return "avformat " + std::to_string(avformat_version()) + " avcodec " + std::to_string(avcodec_version());
}

// When this returns false, `out` may already hold part of a file.
bool EncodeMovie(const MovieSpec& spec, std::string* out, std::string* error) {
  out->clear();
  if (spec.width < 16 || spec.width > 4096 || spec.height < 16 || spec.height > 4096 || spec.width % 2 ||
      spec.height % 2 || spec.fps < 1 || spec.fps > 60 || spec.length_ms < 1 || spec.length_ms > 3600000 ||
      (!spec.video && !spec.audio)) {
    *error = "movie parameters out of range";
    return false;
  }
  // This setting is process-wide and stays in force after the call.
  av_log_set_level(AV_LOG_ERROR);
  AVFormatContext* format = nullptr;
  if (avformat_alloc_output_context2(&format, nullptr, "asf", nullptr) < 0 || !format) {
    *error = "no ASF muxer";
    return false;
  }
  // Declared before the encoders and the I/O context, so it is destroyed after them.
  const std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> format_owner(
      format, [](AVFormatContext* f) { avformat_free_context(f); });
  format->flags |= AVFMT_FLAG_BITEXACT;
  Encoder video;
  Encoder audio;
  if (spec.video && !OpenEncoder(format, AV_CODEC_ID_WMV2, video, spec, error)) return false;
  if (spec.audio && !OpenEncoder(format, AV_CODEC_ID_WMAV2, audio, spec, error)) return false;

  // The I/O context keeps this object's address, so it must be declared before `io_owner` to
  // outlive it.
  MemoryStream stream{out};
  constexpr int kBufferSize = 1 << 16;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
  AVIOContext* io = avio_alloc_context(buffer, kBufferSize, 1, &stream, nullptr, &WriteBytes, &SeekBytes);
  // Frees `p->buffer` and not `buffer`, because FFmpeg may have replaced the buffer it was given.
  const std::unique_ptr<AVIOContext, void (*)(AVIOContext*)> io_owner(io, [](AVIOContext* p) {
    av_freep(&p->buffer);
    avio_context_free(&p);
  });
  format->pb = io;
  if (avformat_write_header(format, nullptr) < 0) {
    *error = "cannot write the ASF header";
    return false;
  }

  AVFrame* picture = av_frame_alloc();
  AVFrame* samples = av_frame_alloc();
  // The owners hold the addresses of the local pointers, since av_frame_free takes an AVFrame**
  // and clears it.
  const std::unique_ptr<AVFrame*, void (*)(AVFrame**)> picture_owner(&picture, av_frame_free);
  const std::unique_ptr<AVFrame*, void (*)(AVFrame**)> samples_owner(&samples, av_frame_free);
  // Rounded up, so even a 1 ms movie has a frame: 6000 ms at 15 fps gives 90, and 100 ms gives 2.
  // The sample count below is rounded down.
  const int frame_count = static_cast<int>((static_cast<int64_t>(spec.length_ms) * spec.fps + 999) / 1000);
  const int64_t sample_count = static_cast<int64_t>(spec.length_ms) * kSampleRate / 1000;
  if (spec.video) {
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = spec.width;
    picture->height = spec.height;
    if (av_frame_get_buffer(picture, 0) < 0) {
      *error = "out of memory";
      return false;
    }
  }
  int audio_frame = 0;
  if (spec.audio) {
    // An encoder without a fixed frame size reports 0 and gets blocks of 1024 samples.
    audio_frame = audio.context->frame_size > 0 ? audio.context->frame_size : 1024;
    samples->format = AV_SAMPLE_FMT_FLTP;
    samples->sample_rate = kSampleRate;
    samples->nb_samples = audio_frame;
    av_channel_layout_default(&samples->ch_layout, 1);
    if (av_frame_get_buffer(samples, 0) < 0) {
      *error = "out of memory";
      return false;
    }
  }
  // Interleaved by time: the stream whose next frame starts earlier goes
  // first.
  int next_video = spec.video ? 0 : frame_count;
  // A stream that is not wanted starts at its end, so its time below is INT64_MAX and the other
  // stream is chosen.
  int64_t next_sample = spec.audio ? 0 : sample_count;
  // Carried across blocks and segments so that the sine wave has no jump where the pitch changes.
  double phase = 0;
  while (next_video < frame_count || next_sample < sample_count) {
    const int64_t video_ms = next_video < frame_count ? int64_t{next_video} * 1000 / spec.fps : INT64_MAX;
    const int64_t audio_ms = next_sample < sample_count ? next_sample * 1000 / kSampleRate : INT64_MAX;
    // Video wins a tie. At 15 fps with 1024-sample blocks, the order starts with picture 0, sound
    // at 0 and 46 ms, then picture 1 at 66 ms.
    if (video_ms <= audio_ms) {
      // The encoder may still hold a reference to the last picture's buffer; this makes a private
      // copy if so, before drawing over it.
      if (av_frame_make_writable(picture) < 0) {
        *error = "out of memory";
        return false;
      }
      DrawVideoFrame(picture, spec, next_video, SegmentAt(spec, static_cast<int>(video_ms)));
      picture->pts = next_video++;
      if (!Drain(format, video, picture, error)) return false;
    } else {
      if (av_frame_make_writable(samples) < 0) {
        *error = "out of memory";
        return false;
      }
      auto* data = reinterpret_cast<float*>(samples->data[0]);
      for (int i = 0; i < audio_frame; ++i) {
        const int64_t at = next_sample + i;
        // The last block is filled up with silence. A 6000 ms movie has 132300 samples, so with
        // blocks of 1024 the 130th carries 204 samples of tone and 820 zeros.
        if (at >= sample_count) {
          data[i] = 0;
          continue;
        }
        // Looked up per sample, so the pitch can change inside a block: 440 Hz in segment 0, 480
        // in segment 1, 520 in segment 2.
        const double hz = 440 + 40 * SegmentAt(spec, static_cast<int>(at * 1000 / kSampleRate));
        data[i] = static_cast<float>(0.5 * std::sin(phase));
        phase = std::fmod(phase + 2 * M_PI * hz / kSampleRate, 2 * M_PI);
      }
      // The encoder's priming samples come before the first frame's time:
      // the audio starts at that delay, so that no stream starts before 0
      // and the muxer shifts nothing (frame n stays at n / fps).
      samples->pts = next_sample + audio.context->initial_padding;
      next_sample += audio_frame;
      if (!Drain(format, audio, samples, error)) return false;
    }
  }
  // The flush must come before the trailer, or packets still inside the encoders would be missing
  // from the file.
  if ((spec.video && !Drain(format, video, nullptr, error)) || (spec.audio && !Drain(format, audio, nullptr, error)))
    return false;
  if (av_write_trailer(format) < 0) {
    *error = "cannot finish the ASF file";
    return false;
  }
  // Moves what is left in the I/O buffer into `out`; `io_owner` frees that buffer without writing
  // it.
  avio_flush(io);
  return true;
}

}  // namespace mkmovie
