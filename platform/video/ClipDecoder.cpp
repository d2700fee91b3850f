/*
 * Runs FFmpeg over a clip held in memory: the demuxer pulls bytes through MemoryReader, and Next
 * feeds packets to the video decoder until a frame comes out. Packets of the chosen audio track
 * met on the way go through DecodeAudio into a buffer that grows until TakeAudio empties it, so
 * sound arrives as a by-product of asking for frames. Open has to succeed before Next or Rewind
 * can work, and a failed Open leaves nothing open. After the end or a decoding failure, Next gives
 * false until the clip is opened again or rewound.
 */
#include "platform/video/ClipDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace video {

namespace {

constexpr int kIoBufferSize = 32 * 1024;
// Larger frames are refused: a damaged header must not make the player allocate gigabytes.
constexpr int kMaxSide = 4096;

// Reads the shared bytes for FFmpeg's I/O layer.
struct MemoryReader {
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  int64_t position = 0;

  // Copies what is left, up to the size asked for: with 40000 bytes and position 32768, a request
  // for 32768 gives 7232. The end is reported as AVERROR_EOF, not as a zero count.
  static int Read(void* opaque, uint8_t* buf, int size) {
    auto* r = static_cast<MemoryReader*>(opaque);
    const int64_t total = static_cast<int64_t>(r->bytes->size());
    if (r->position >= total) return AVERROR_EOF;
    const int n = static_cast<int>(std::min<int64_t>(size, total - r->position));
    std::memcpy(buf, r->bytes->data() + r->position, static_cast<size_t>(n));
    r->position += n;
    return n;
  }

  // Moves the read position, or with AVSEEK_SIZE tells the total without moving. With 1000 bytes,
  // SEEK_END and -8 lead to 992. A target of exactly the total is accepted, and the next Read then
  // reports the end.
  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* r = static_cast<MemoryReader*>(opaque);
    const int64_t total = static_cast<int64_t>(r->bytes->size());
    if (whence & AVSEEK_SIZE) return total;
    int64_t to = offset;
    switch (whence & ~AVSEEK_FORCE) {
      case SEEK_SET:
        break;
      case SEEK_CUR:
        to = r->position + offset;
        break;
      case SEEK_END:
        to = total + offset;
        break;
      default:
        return AVERROR(EINVAL);
    }
    if (to < 0 || to > total) return AVERROR(EINVAL);
    r->position = to;
    return to;
  }
};

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace

// Owns the FFmpeg objects of one open clip. Open may give up halfway, so the destructor has to
// cope with members that are still null.
struct ClipDecoder::Impl {
  MemoryReader reader;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwsContext* scaler = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  AVCodecContext* audio = nullptr;
  AVFrame* audioFrame = nullptr;
  int audioStream = -1;
  std::vector<float> samples;   // decoded, not yet taken
  std::vector<uint8_t> scaled;  // the scaler's padded output rows
  bool flushing = false;        // the demuxer is done; draining the decoder
  // Set at the end and on failures that stop the stream; Next checks it before touching the
  // decoder.
  bool ended = false;

  ~Impl() {
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_frame_free(&audioFrame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avcodec_free_context(&audio);
    avformat_close_input(&format);  // frees a format context that never opened, too
    // The format context was opened with custom I/O, so closing it leaves the I/O context to be
    // freed here, afterwards. The buffer is taken from io because FFmpeg may have replaced the one
    // passed in.
    if (io) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }
};

// Defined here, where Impl is a complete type, as the unique_ptr member needs for its deletion.
ClipDecoder::ClipDecoder() = default;
ClipDecoder::~ClipDecoder() = default;

bool ClipDecoder::isOpen() const {
  return impl_ && impl_->codec;
}

void ClipDecoder::Close() {
  impl_.reset();
  info_ = {};
}

// Clears info_ as well, since Open may already have counted audio tracks or filled in the sound
// format when a later step fails.
engine::Failure ClipDecoder::Abandon(const std::string& what, int code) {
  impl_.reset();
  info_ = {};
  return Fail(what, code);
}

engine::Failure ClipDecoder::Fail(const std::string& what, int code) {
  return engine::Fail(code ? what + ": " + AvError(code) : what);
}

engine::Result<void> ClipDecoder::Open(std::shared_ptr<const std::vector<uint8_t>> bytes) {
  // FFmpeg's own lines would go to stderr beside ours; the reason reaches the result anyway.
  // (A process-wide library setting, the same for every context.)
  av_log_set_level(AV_LOG_FATAL);
  impl_ = std::make_unique<Impl>();
  info_ = {};
  if (!bytes || bytes->empty()) {
    return Abandon("empty clip", 0);
  }
  Impl& d = *impl_;
  d.reader.bytes = std::move(bytes);
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  if (!buffer) return Abandon("out of memory", 0);
  // The callbacks get the address of the reader inside the heap-allocated Impl, which stays put
  // while the clip is open. Once this call succeeds the buffer belongs to the I/O context; before
  // that it must be freed by hand.
  d.io = avio_alloc_context(buffer, kIoBufferSize, 0, &d.reader, &MemoryReader::Read, nullptr,
                            &MemoryReader::Seek);
  if (!d.io) {
    av_free(buffer);
    return Abandon("out of memory", 0);
  }
  d.format = avformat_alloc_context();
  if (!d.format) return Abandon("out of memory", 0);
  d.format->pb = d.io;
  d.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  if (int rc = avformat_open_input(&d.format, nullptr, nullptr, nullptr); rc < 0) {
    d.format = nullptr;  // freed by the failed open
    return Abandon("cannot read the container", rc);
  }
  if (int rc = avformat_find_stream_info(d.format, nullptr); rc < 0) {
    return Abandon("cannot read the tracks", rc);
  }
  const AVCodec* decoder = nullptr;
  d.stream = av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (d.stream < 0 || !decoder) {
    return Abandon("no decodable video track", d.stream < 0 ? d.stream : 0);
  }
  for (unsigned i = 0; i < d.format->nb_streams; ++i)
    if (d.format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) ++info_.audioTrackCount;

  AVStream* st = d.format->streams[d.stream];
  d.codec = avcodec_alloc_context3(decoder);
  if (!d.codec) return Abandon("out of memory", 0);
  if (int rc = avcodec_parameters_to_context(d.codec, st->codecpar); rc < 0) {
    return Abandon("bad video parameters", rc);
  }
  d.codec->thread_count = 1;  // frames are small; keep decoding on the frame loop's thread
  if (int rc = avcodec_open2(d.codec, decoder, nullptr); rc < 0) {
    return Abandon("cannot open the video decoder", rc);
  }
  if (d.codec->width > kMaxSide || d.codec->height > kMaxSide)
    return Abandon("video of " + std::to_string(d.codec->width) + "x" +
                       std::to_string(d.codec->height) + " pixels is too large",
                   0);
  if (d.codec->width <= 0 || d.codec->height <= 0) {
    return Abandon("video track without a size", 0);
  }
  d.packet = av_packet_alloc();
  d.frame = av_frame_alloc();
  if (!d.packet || !d.frame) return Abandon("out of memory", 0);

  OpenAudio();
  info_.width = d.codec->width;
  info_.height = d.codec->height;
  // The base rate: the average one of a short clip leaves out the last frame's length.
  AVRational rate = st->r_frame_rate.num > 0 ? st->r_frame_rate : st->avg_frame_rate;
  // A rate of 30000/1001 becomes about 29.97; a track that states no usable rate is taken as 30.
  info_.frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 30.0;
  if (!(info_.frameRate >= 0.1 && info_.frameRate <= 1000)) info_.frameRate = 30.0;  // damaged
  if (st->nb_frames > 0) {
    info_.frameCount = st->nb_frames;
  } else {
    double seconds = 0;
    if (st->duration > 0)
      seconds = static_cast<double>(st->duration) * av_q2d(st->time_base);
    else if (d.format->duration > 0)
      seconds = static_cast<double>(d.format->duration) / AV_TIME_BASE;
    // Used when the container gives no frame count: a duration of 38400 in a time base of 1/15360
    // is 2.5 seconds, which at 30 frames per second makes 75 frames.
    const double frames = seconds * info_.frameRate;
    // The upper bound keeps llround within the range of int64_t; 0 means that the length is
    // unknown.
    info_.frameCount = frames > 0 && frames < 1e12 ? static_cast<int64_t>(std::llround(frames)) : 0;
  }
  return {};
}

engine::Result<bool> ClipDecoder::Next(std::vector<uint8_t>* rgba) {
  if (!isOpen()) return Fail("no clip open", 0);
  Impl& d = *impl_;
  if (d.ended) return false;
  // The decoder is asked first, because it may still hold frames from earlier packets. When it
  // wants more input, one packet is read and routed by its stream, and the loop asks again.
  for (;;) {
    int rc = avcodec_receive_frame(d.codec, d.frame);
    if (rc == 0) break;
    if (rc == AVERROR_EOF) {
      d.ended = true;
      return false;
    }
    if (rc != AVERROR(EAGAIN)) {
      d.ended = true;
      return Fail("cannot decode a frame", rc);
    }
    // With the input finished no further packet can satisfy the decoder, so this ends the clip
    // instead of looping.
    if (d.flushing) {
      d.ended = true;
      return false;
    }
    rc = av_read_frame(d.format, d.packet);
    if (rc < 0) {
      // The end of the data (or a cut-off file): drain what the decoder still holds.
      d.flushing = true;
      avcodec_send_packet(d.codec, nullptr);
      DecodeAudio(true);
      continue;
    }
    if (d.packet->stream_index == d.stream) {
      rc = avcodec_send_packet(d.codec, d.packet);
      av_packet_unref(d.packet);
      // A packet with invalid data is skipped and decoding goes on with the next one; other errors
      // end the stream.
      if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA) {
        d.ended = true;
        return Fail("cannot decode a packet", rc);
      }
    } else if (d.packet->stream_index == d.audioStream) {
      // A sound packet that cannot be decoded is dropped without stopping the picture.
      const int sent = avcodec_send_packet(d.audio, d.packet);
      av_packet_unref(d.packet);
      if (sent >= 0) DecodeAudio(false);
    } else {
      av_packet_unref(d.packet);
    }
  }
  if (rgba) {
    const int w = info_.width, h = info_.height;
    // The output size comes from info_, fixed at opening, so a frame of another size cannot be
    // converted. Frames decoded without an output buffer skip this test.
    if (d.frame->width != w || d.frame->height != h) {
      av_frame_unref(d.frame);
      d.ended = true;
      return Fail("the video changes size mid-clip", 0);
    }
    // Reuses the scaler while the parameters match and replaces it when the pixel format changes,
    // so the returned pointer must be stored back.
    d.scaler = sws_getCachedContext(d.scaler, w, h, static_cast<AVPixelFormat>(d.frame->format), w,
                                    h, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!d.scaler) {
      av_frame_unref(d.frame);
      d.ended = true;
      return Fail("cannot convert the frame's pixel format", 0);
    }
    // The scaler's vector code may write whole blocks past a row's end: it writes into aligned,
    // padded rows, and the tight rows are copied out of them.
    const size_t row = static_cast<size_t>(w) * 4;
    // Rounds the row up to a multiple of 64 bytes: a width of 100 gives rows of 400 bytes and a
    // stride of 448. The extra 64 bytes in the buffer leave room after the last row.
    const size_t stride = (row + 63) & ~size_t{63};
    d.scaled.resize(stride * static_cast<size_t>(h) + 64);
    uint8_t* dst[4] = {d.scaled.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {static_cast<int>(stride), 0, 0, 0};
    sws_scale(d.scaler, d.frame->data, d.frame->linesize, 0, h, dst, dstStride);
    rgba->resize(row * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
      std::memcpy(rgba->data() + row * static_cast<size_t>(y),
                  d.scaled.data() + stride * static_cast<size_t>(y), row);
  }
  av_frame_unref(d.frame);
  return true;
}

// Sound is optional: each early return leaves audio null and audioStream at -1, so Next drops the
// sound packets and the video still plays.
void ClipDecoder::OpenAudio() {
  Impl& d = *impl_;
  const AVCodec* decoder = nullptr;
  const int index = av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, d.stream, &decoder, 0);
  if (index < 0 || !decoder) return;  // no sound, or one this build cannot decode: silent
  AVCodecContext* ctx = avcodec_alloc_context3(decoder);
  if (!ctx) return;
  ctx->thread_count = 1;
  // The frame is allocated last, after the decoder has opened and its rate and channel count have
  // proved usable.
  if (avcodec_parameters_to_context(ctx, d.format->streams[index]->codecpar) < 0 ||
      avcodec_open2(ctx, decoder, nullptr) < 0 || ctx->sample_rate <= 0 ||
      ctx->ch_layout.nb_channels <= 0 || !(d.audioFrame = av_frame_alloc())) {
    avcodec_free_context(&ctx);
    return;
  }
  d.audio = ctx;
  d.audioStream = index;
  info_.audioChannels = std::min(ctx->ch_layout.nb_channels, 2);
  info_.audioRate = ctx->sample_rate;
}

namespace {

// Sample `i` of channel `c` of a decoded audio frame as a float in -1..1; false for a sample
// format this does not convert.
bool SampleAt(const AVFrame& f, int c, int i, float& out) {
  const int channels = f.ch_layout.nb_channels;
  const auto fmt = static_cast<AVSampleFormat>(f.format);
  const bool planar = av_sample_fmt_is_planar(fmt);
  const uint8_t* base = planar ? f.extended_data[c] : f.extended_data[0];
  // Planar formats keep one array per channel; packed ones interleave them, so channel 1 of sample
  // 3 in stereo is at 3 * 2 + 1 = 7. The step is the frame's own channel count, even when fewer
  // channels are kept.
  const int at = planar ? i : i * channels + c;
  switch (av_get_packed_sample_fmt(fmt)) {
    case AV_SAMPLE_FMT_FLT:
      out = reinterpret_cast<const float*>(base)[at];
      return true;
    case AV_SAMPLE_FMT_DBL:
      out = static_cast<float>(reinterpret_cast<const double*>(base)[at]);
      return true;
    case AV_SAMPLE_FMT_S16:
      // Dividing by the size of the negative range maps -32768 to -1 and 16384 to 0.5.
      out = reinterpret_cast<const int16_t*>(base)[at] / 32768.0f;
      return true;
    case AV_SAMPLE_FMT_S32:
      out = static_cast<float>(reinterpret_cast<const int32_t*>(base)[at] / 2147483648.0);
      return true;
    case AV_SAMPLE_FMT_U8:
      out = (base[at] - 128) / 128.0f;
      return true;
    default:
      return false;
  }
}

}  // namespace

// Appends the frames the audio decoder has ready to the pending samples, keeping the first one or
// two channels. Flushing sends a null packet first, which makes the decoder hand out what it has
// buffered.
void ClipDecoder::DecodeAudio(bool flush) {
  Impl& d = *impl_;
  if (!d.audio) return;
  if (flush) avcodec_send_packet(d.audio, nullptr);
  const int channels = info_.audioChannels;
  while (avcodec_receive_frame(d.audio, d.audioFrame) == 0) {
    const AVFrame& f = *d.audioFrame;
    // A frame with fewer channels than announced is left out, as it could not fill the interleaved
    // layout.
    if (f.ch_layout.nb_channels >= channels) {
      const size_t start = d.samples.size();
      d.samples.resize(start + static_cast<size_t>(f.nb_samples) * channels);
      float* out = d.samples.data() + start;
      bool ok = true;
      for (int i = 0; i < f.nb_samples && ok; ++i)
        for (int c = 0; c < channels && ok; ++c) ok = SampleAt(f, c, i, *out++);
      if (!ok) d.samples.resize(start);  // a format without a conversion plays as silence
    }
    av_frame_unref(d.audioFrame);
  }
}

void ClipDecoder::TakeAudio(std::vector<float>& out) {
  out.clear();
  // Swapping hands over the samples without a copy and gives the decoder the caller's emptied
  // buffer to fill next.
  if (impl_) std::swap(out, impl_->samples);
}

engine::Result<void> ClipDecoder::Rewind() {
  if (!isOpen()) return Fail("no clip open", 0);
  // Reopening is simplest and exact for the short clips this plays; it keeps no stale state.
  auto bytes = impl_->reader.bytes;
  // Open destroys the old Impl and its reader, so the bytes are held by the local pointer taken
  // beforehand.
  return Open(std::move(bytes));
}

}  // namespace video
