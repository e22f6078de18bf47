/*
 * Encodes 16-bit PCM into a complete Ogg Vorbis stream held in a string. Samples pass from the
 * analysis buffer through blocks and packets into Ogg pages, which Append adds to the output. The
 * three header packets must go in first, and a zero-length write after the last samples makes the
 * encoder release its final blocks.
 */
#include "tools/mkdata/writers/sound/vorbis_writer.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

namespace mkdata {

namespace {

void Append(std::string* out, const ogg_page& page) {
  out->append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
  out->append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
}

}  // namespace

bool EncodeVorbis(const std::vector<int16_t>& interleaved, uint32_t channels, uint32_t rate,
                  const VorbisOptions& options, std::string* ogg) {
  // Arguments refused here leave *ogg untouched; a refusal by the encoder setup leaves it empty.
  if (channels < 1 || channels > 6 || rate == 0 || ogg == nullptr) return false;
  ogg->clear();
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, static_cast<long>(channels), static_cast<long>(rate), options.quality) != 0) {
    vorbis_info_clear(&vi);
    return false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  for (const std::string& c : options.comments) vorbis_comment_add(&vc, c.c_str());
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, options.serial);

  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  // Flushing ends the page after the headers, because Ogg Vorbis requires audio to start on a
  // fresh page.
  ogg_page page;
  while (ogg_stream_flush(&os, &page) != 0) Append(ogg, page);

  // Samples that do not fill a whole frame are dropped: 7 samples in 2 channels give 3 frames.
  const size_t frames = interleaved.size() / channels;
  size_t done = 0;
  bool end = false;
  while (!end) {
    const size_t n = std::min<size_t>(4096, frames - done);
    if (n == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (size_t i = 0; i < n; ++i) {
        // Dividing by 32768 maps -32768 to exactly -1.0 and keeps 32767 just under 1.0.
        for (uint32_t c = 0; c < channels; ++c) buffer[c][i] = interleaved[(done + i) * channels + c] / 32768.0f;
      }
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      done += n;
    }
    // One write may complete several blocks or none, so each stage is drained before more input is
    // given.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet) != 0) {
        ogg_stream_packetin(&os, &packet);
        while (ogg_stream_pageout(&os, &page) != 0) {
          Append(ogg, page);
          if (ogg_page_eos(&page)) end = true;
        }
      }
    }
    if (n == 0) {
      while (ogg_stream_flush(&os, &page) != 0) Append(ogg, page);
      end = true;
    }
  }
  // Teardown runs against the order of setup, since the block and the analysis state depend on vi.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return true;
}

}  // namespace mkdata
