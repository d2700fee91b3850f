/*
 * Turns the bytes of a RIFF WAVE file into interleaved float samples. DecodeWav first walks the
 * chunks, noting where the format and the sample data lie, then checks the format fields, and last
 * converts each sample through Sample. No field is interpreted until the walk ends, so the two
 * chunks may come in either order.
 */
#include "platform/assets/AudioClip.h"

#include <cstring>

namespace assets {

namespace {

// Little-endian read of n bytes, at most 4: 0x34 0x12 gives 0x1234.
uint32_t Le(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

// Reads bits / 8 bytes at p; DecodeWav has already limited the widths to 8, 16, 24 and 32, and
// float to 32, so the default case means 32-bit integers.
float Sample(const uint8_t* p, uint16_t format, uint16_t bits) {
  if (format == kFormatFloat) {
    float f;
    uint32_t u = Le(p, 4);
    std::memcpy(&f, &u, 4);
    return f;
  }
  switch (bits) {
    case 8:
      // 8-bit samples are unsigned with silence at 128: 0 gives -1 and 192 gives 0.5.
      return (static_cast<float>(p[0]) - 128.0f) / 128.0f;
    case 16:
      return static_cast<float>(static_cast<int16_t>(Le(p, 2))) / 32768.0f;
    case 24: {
      // Moving the 24 bits to the top and shifting back copies the sign bit down: 0xFFFFFF becomes
      // 0xFFFFFF00, then -1.
      int32_t v = static_cast<int32_t>(Le(p, 3) << 8) >> 8;
      return static_cast<float>(v) / 8388608.0f;
    }
    default:
      return static_cast<float>(static_cast<int32_t>(Le(p, 4))) / 2147483648.0f;
  }
}

}  // namespace

engine::Result<std::shared_ptr<AudioClip>> AudioClip::DecodeWav(std::span<const uint8_t> bytes) {
  auto fail = [](const std::string& e) { return engine::Fail("Invalid WAV : " + e); };
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    return fail("not a RIFF WAVE file");
  const uint8_t* fmt = nullptr;
  size_t fmtSize = 0;
  const uint8_t* data = nullptr;
  size_t dataSize = 0;
  size_t at = 12;  // never past bytes.size()
  while (bytes.size() - at >= 8) {
    const uint8_t* chunk = bytes.data() + at;
    size_t size = Le(chunk + 4, 4);
    size_t avail = bytes.size() - at - 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      // The fields read below reach byte 15 of the chunk, so 16 bytes is the least that will do.
      if (size < 16 || size > avail) return fail("bad fmt chunk");
      fmt = chunk + 8;
      fmtSize = size;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      data = chunk + 8;
      dataSize = size > avail ? avail : size;  // tolerate a truncated last chunk
    }
    // Stopping here keeps the advance below from passing the end, which would wrap the unsigned
    // subtraction in the loop condition.
    if (size > avail) break;
    // Odd chunks carry a pad byte, which many writers leave off the last chunk.
    at += 8 + size;
    if ((size & 1) != 0 && at < bytes.size()) ++at;
  }
  if (!fmt) return fail("no fmt chunk");
  if (!data) return fail("no data chunk");
  uint16_t format = static_cast<uint16_t>(Le(fmt, 2));
  uint16_t channels = static_cast<uint16_t>(Le(fmt + 2, 2));
  uint32_t rate = Le(fmt + 4, 4);
  uint16_t bits = static_cast<uint16_t>(Le(fmt + 14, 2));
  // The extensible header names the real format in the first two bytes of its sub-format.
  if (format == kFormatExtensible && fmtSize >= 40) format = static_cast<uint16_t>(Le(fmt + 24, 2));
  if (format != kFormatPcm && format != kFormatFloat) return fail("not PCM");
  if (format == kFormatFloat && bits != 32) return fail("unsupported float width");
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return fail("unsupported sample width");
  // Zero channels would make the frame size 0 and the division below invalid.
  if (channels == 0 || rate == 0 || rate > 1000000) return fail("bad channel count or rate");
  size_t frameBytes = static_cast<size_t>(channels) * (bits / 8);
  // An incomplete last frame is dropped: 10 bytes of 16-bit stereo hold 2 frames of 4 bytes,
  // giving 4 samples.
  size_t frames = dataSize / frameBytes;
  std::vector<float> samples(frames * channels);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = Sample(data + i * (bits / 8), format, bits);
  return std::make_shared<AudioClip>(channels, static_cast<int32_t>(rate), std::move(samples));
}

}  // namespace assets
