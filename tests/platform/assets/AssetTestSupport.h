/*
 * Supplies the disk content and the decryption that bundle and asset tests run against. Byte
 * vectors, generated or scrambled by a test, are written below a TempDir, and TestDecryption opens
 * such a file as a stream that already yields plain bytes. The unscrambling keeps no state of its
 * own, so buffers and seeks can be layered above it freely.
 */
#pragma once
// Shared helpers of the asset system tests: temp folders, content files, small PNG/WAV images and
// a decryption service built on the resources-table scrambler.

#include <png.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/BoxKorvoDll.h"
#include "platform/assets/Parameters.h"
#include "platform/assets/ReadStream.h"

namespace assets::test {

// Owns one folder from construction to destruction; files put in it go with it.
class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    // The process id separates test programs running side by side and the counter separates
    // folders within one: process 4242 gets korvo-assets-4242-0, then korvo-assets-4242-1.
    path_ = std::filesystem::temp_directory_path() /
            ("korvo-assets-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // An earlier process with the same id may have ended without its destructor, so leftovers are
    // cleared first.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    // The error_code overload reports failure without throwing, and an exception leaving a
    // destructor would end the program.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
  WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
inline std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A w x h RGBA PNG whose pixel (x, y) is (x, y, x + y, 255).
inline std::vector<uint8_t> MakePng(int w, int h) {
  std::vector<uint8_t> pixels(static_cast<size_t>(w * h * 4));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &pixels[static_cast<size_t>((y * w + x) * 4)];
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = static_cast<uint8_t>(x + y);
      p[3] = 255;
    }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer libpng only reports the size needed; the second call encodes and sets size
  // to the bytes written.
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::vector<uint8_t> out(size);
  png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
  out.resize(size);
  return out;
}

// 16-bit PCM WAV with the given interleaved samples.
inline std::vector<uint8_t> MakeWav(int channels, int rate, const std::vector<int16_t>& samples) {
  std::vector<uint8_t> out;
  out.reserve(44 + samples.size() * 2);
  auto u32 = [&](uint32_t v) {
    // Lowest byte first, as RIFF requires: 36 becomes 24 00 00 00 in hex.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    for (int i = 0; i < 2; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(t[i]));
  };
  uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  tag("RIFF");
  // The RIFF size leaves out its own 8-byte chunk header: 100 samples give 200 data bytes, so 236
  // in a 244-byte file.
  u32(36 + dataBytes);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);
  u16(static_cast<uint16_t>(channels));
  u32(static_cast<uint32_t>(rate));
  // Bytes per second: 44100 Hz stereo gives 44100 * 2 * 2 = 176400.
  u32(static_cast<uint32_t>(rate * channels * 2));
  u16(static_cast<uint16_t>(channels * 2));
  u16(16);
  tag("data");
  u32(dataBytes);
  for (int16_t s : samples) u16(static_cast<uint16_t>(s));
  return out;
}

// Unscrambles a whole-file scrambled bundle while it is read, whatever the read sizes and seeks.
class ScrambledFileStream : public ReadStream {
 public:
  explicit ScrambledFileStream(std::unique_ptr<ReadStream> file) : file_(std::move(file)) {}
  engine::Result<size_t> Read(uint8_t* buffer, size_t count) override {
    // Taken before the read, which moves the position; unscrambling depends on where in the file
    // the chunk starts.
    uint64_t pos = file_->Position();
    engine::Result<size_t> n = file_->Read(buffer, count);
    // Errors and the end of the file pass through untouched, and just the bytes really read are
    // unscrambled.
    if (n && n.value() > 0)
      korvo::BoxKorvoDll::DecryptResChunk(buffer, n.value(), file_->Length(), pos);
    return n;
  }
  bool Seek(uint64_t position) override { return file_->Seek(position); }
  uint64_t Position() const override { return file_->Position(); }
  uint64_t Length() const override { return file_->Length(); }

 private:
  std::unique_ptr<ReadStream> file_;
};

class TestDecryption : public IDecryptionServices {
 public:
  // Counts attempts: it goes up before the file is opened, so a failed open is included.
  int streamsOpened = 0;
  uint64_t LoadFromFileOffset(const DecryptFileInfo&) override { return 32; }
  std::vector<uint8_t> LoadFromMemory(const DecryptFileInfo&) override {
    throw std::runtime_error("LoadFromMemory is not implemented");
  }
  std::unique_ptr<ReadStream> LoadFromStream(const DecryptFileInfo& info) override {
    ++streamsOpened;
    auto opened = FileReadStream::Open(info.FilePath);
    // The return type has no room for an error text, so the failure travels as an exception.
    if (!opened) throw std::runtime_error("cannot open " + info.FilePath);
    return std::make_unique<ScrambledFileStream>(std::move(opened).value());
  }
  uint32_t GetManagedReadBufferSize() override { return 1024; }
};

}  // namespace assets::test
