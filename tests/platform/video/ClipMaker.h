/*
 * Runs the usual FFmpeg sequence in one call: open the encoders, write the header, encode all
 * pictures, encode the optional tone, write the trailer, then read the finished file back into
 * memory. Both streams have to exist before the header is written, and both encoders have to be
 * flushed before the trailer. Timestamps start in encoder units, frames or samples, and are
 * converted to the stream's time base just before a packet is written. FFmpeg error codes that
 * pass through the local `check` become exceptions.
 */
#pragma once
// Makes short MP4 clips for tests with FFmpeg's own MPEG-4 encoder: every frame one solid
// colour, so decoded pixels can be compared with a tolerance.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "platform/engine/Math.h"
#include "tests/support/TempDir.h"

namespace video_test {

// The file bytes of a clip of `colours.size()` frames at `fps`, `width` x `height`; with
// `toneHz` > 0 it has a mono AAC sound track of a sine tone (amplitude 0.5) as long as the video.
inline std::vector<uint8_t> MakeClip(const std::vector<engine::Color32>& colours, int fps = 10,
                                     int width = 32, int height = 32, double toneHz = 0) {
  // The MP4 muxer goes back to fill in sizes it has already written, so it is given a real,
  // seekable file.
  testsupport::TempDir dir("korvo-clip");
  const std::string path = (dir / "clip.mp4").string();
  auto check = [](int rc, const char* what) {
    if (rc < 0) throw std::runtime_error(std::string("MakeClip: ") + what);
  };
  AVFormatContext* out = nullptr;
  check(avformat_alloc_output_context2(&out, nullptr, "mp4", path.c_str()), "output");
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  if (!codec) throw std::runtime_error("MakeClip: no MPEG-4 encoder");
  AVStream* st = avformat_new_stream(out, nullptr);
  AVCodecContext* enc = avcodec_alloc_context3(codec);
  enc->width = width;
  enc->height = height;
  enc->pix_fmt = AV_PIX_FMT_YUV420P;
  // One tick is one frame, which lets the frame index serve directly as the timestamp.
  enc->time_base = AVRational{1, fps};
  enc->framerate = AVRational{fps, 1};
  enc->gop_size = 4;
  enc->bit_rate = 400000;
  enc->qmin = enc->qmax = 2;  // near-lossless: flat colours survive
  // MP4 keeps the codec configuration in the container header. The flag has to be set before
  // avcodec_open2, which then produces that data for the parameters copied below.
  if (out->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  check(avcodec_open2(enc, codec, nullptr), "encoder");
  check(avcodec_parameters_from_context(st->codecpar, enc), "parameters");
  st->time_base = enc->time_base;

  AVCodecContext* aenc = nullptr;
  AVStream* ast = nullptr;
  // The audio stream is added here, although its samples come last, because the header has to
  // describe every stream.
  if (toneHz > 0) {
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!aac) throw std::runtime_error("MakeClip: no AAC encoder");
    ast = avformat_new_stream(out, nullptr);
    aenc = avcodec_alloc_context3(aac);
    aenc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    aenc->sample_rate = 48000;
    av_channel_layout_default(&aenc->ch_layout, 1);
    aenc->bit_rate = 64000;
    // One tick is one sample, so audio timestamps are plain sample positions.
    aenc->time_base = AVRational{1, 48000};
    if (out->oformat->flags & AVFMT_GLOBALHEADER) aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(aenc, aac, nullptr), "audio encoder");
    check(avcodec_parameters_from_context(ast->codecpar, aenc), "audio parameters");
    ast->time_base = aenc->time_base;
  }
  check(avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE), "file");
  check(avformat_write_header(out, nullptr), "header");

  AVFrame* frame = av_frame_alloc();
  frame->format = enc->pix_fmt;
  frame->width = width;
  frame->height = height;
  check(av_frame_get_buffer(frame, 0), "frame");
  // The size stays the same; only the pixel format is converted, from RGBA to the encoder's YUV.
  SwsContext* sws = sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height,
                                   AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  AVPacket* pkt = av_packet_alloc();
  // Writes out whatever packets the encoder has ready and stops when it wants more input or has
  // finished. One frame sent need not mean one packet received.
  auto drain = [&] {
    while (avcodec_receive_packet(enc, pkt) == 0) {
      pkt->duration = 1;  // without it the container's edit list ends before the last frame
      // Writing the header may have replaced the stream's time base. If it is now 1/10240 at 10
      // fps, timestamp 3 becomes 3072 and the duration of 1 becomes 1024.
      av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
      pkt->stream_index = st->index;
      av_interleaved_write_frame(out, pkt);
    }
  };
  for (size_t i = 0; i < colours.size(); ++i) {
    for (size_t p = 0; p < rgba.size(); p += 4) {
      rgba[p] = colours[i].r;
      rgba[p + 1] = colours[i].g;
      rgba[p + 2] = colours[i].b;
      rgba[p + 3] = 255;
    }
    // The encoder may still hold a reference to the previous picture's buffer; this gives the
    // frame its own copy when the buffer is shared.
    check(av_frame_make_writable(frame), "writable");
    const uint8_t* src[1] = {rgba.data()};
    const int srcStride[1] = {width * 4};
    sws_scale(sws, src, srcStride, 0, height, frame->data, frame->linesize);
    frame->pts = static_cast<int64_t>(i);
    check(avcodec_send_frame(enc, frame), "encode");
    drain();
  }
  // A null frame tells the encoder that input has ended, so the next drain also collects delayed
  // packets.
  avcodec_send_frame(enc, nullptr);
  drain();
  if (aenc) {
    // Eight frames at 10 fps give 48000 * 8 / 10 = 38400 samples.
    const int total = static_cast<int>(48000.0 * colours.size() / fps);
    AVFrame* af = av_frame_alloc();
    af->format = AV_SAMPLE_FMT_FLTP;
    af->sample_rate = 48000;
    av_channel_layout_default(&af->ch_layout, 1);
    // The encoder sets its frame size when opened, and each block sent has this many samples.
    af->nb_samples = aenc->frame_size;
    check(av_frame_get_buffer(af, 0), "audio frame");
    AVPacket* apkt = av_packet_alloc();
    auto drainAudio = [&] {
      while (avcodec_receive_packet(aenc, apkt) == 0) {
        av_packet_rescale_ts(apkt, aenc->time_base, ast->time_base);
        apkt->stream_index = ast->index;
        av_interleaved_write_frame(out, apkt);
      }
    };
    // Whole blocks are sent, so the tone can run slightly past the video: with 1024 samples a
    // block, 38400 needs 38 blocks, or 38912 samples.
    for (int at = 0; at < total; at += aenc->frame_size) {
      check(av_frame_make_writable(af), "audio writable");
      auto* samples = reinterpret_cast<float*>(af->data[0]);
      // The phase comes from the absolute position `at + i`, so the sine continues across blocks
      // without a jump.
      for (int i = 0; i < aenc->frame_size; ++i)
        samples[i] =
            static_cast<float>(0.5 * std::sin(2 * 3.14159265358979 * toneHz * (at + i) / 48000.0));
      af->pts = at;
      check(avcodec_send_frame(aenc, af), "audio encode");
      drainAudio();
    }
    avcodec_send_frame(aenc, nullptr);
    drainAudio();
    av_packet_free(&apkt);
    av_frame_free(&af);
    avcodec_free_context(&aenc);
  }
  // The trailer writes the index, so it follows both flushes and precedes closing the file; the
  // file is read back only after that.
  av_write_trailer(out);
  avio_closep(&out->pb);
  av_packet_free(&pkt);
  sws_freeContext(sws);
  av_frame_free(&frame);
  avcodec_free_context(&enc);
  avformat_free_context(out);

  const std::string bytes = testsupport::ReadFile(path);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace video_test
