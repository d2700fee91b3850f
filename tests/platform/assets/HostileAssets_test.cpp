// Asset files as a hostile server or a damaged package could deliver them: each is refused with a
// clear error, or decoded within its bounds, and nothing is read outside its buffer (these inputs
// over-read, convert out of range or exhaust the stack without their checks; CI runs them under
// the sanitizers).

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "platform/assets/AssetDecoder.h"
#include "platform/assets/AudioClip.h"
#include "platform/assets/FileUtil.h"
#include "platform/assets/Texture2D.h"
#include "tests/platform/assets/PackageFixture.h"

namespace assets {
namespace {

using Bytes = std::vector<uint8_t>;
using test::Loc;

void Append(Bytes& out, const std::string& s) {
  out.insert(out.end(), s.begin(), s.end());
}
void AppendLe32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void AppendBe32(Bytes& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A RIFF chunk; odd bodies get their pad byte unless `pad` is false.
Bytes Chunk(const std::string& tag, const Bytes& body, bool pad = true) {
  Bytes out;
  Append(out, tag);
  AppendLe32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  if (pad && body.size() % 2) out.push_back(0);
  return out;
}

Bytes Riff(const std::vector<Bytes>& chunks) {
  Bytes body;
  Append(body, "WAVE");
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes out;
  Append(out, "RIFF");
  AppendLe32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes Fmt8BitMono() {
  // PCM, 1 channel, 8000 Hz, 8000 B/s, block 1, 8 bits.
  return Chunk("fmt ", {1, 0, 1, 0, 0x40, 0x1f, 0, 0, 0x40, 0x1f, 0, 0, 1, 0, 8, 0});
}

TEST(HostileDecodeTest, WavChunkWalkStaysInsideItsBuffer) {
  struct Case {
    const char* what;
    Bytes bytes;
    int samples;  // -1: refused
  } cases[] = {
      // 21 bytes: an odd one-byte data chunk without its pad byte and no fmt chunk.
      {"unpadded odd chunk alone",
       {0x52, 0x49, 0x46, 0x46, 0x0d, 0, 0, 0, 0x57, 0x41, 0x56,
        0x45, 0x64, 0x61, 0x74, 0x61, 1, 0, 0, 0,    0},
       -1},
      {"unpadded odd data chunk last", Riff({Fmt8BitMono(), Chunk("data", {1, 2, 3}, false)}), 3},
      {"padded odd chunk before data",
       Riff({Fmt8BitMono(), Chunk("LIST", {7, 7, 7}), Chunk("data", {1, 2})}), 2},
      {"unpadded odd chunk after data",
       Riff({Fmt8BitMono(), Chunk("data", {1, 2}), Chunk("LIST", {7}, false)}), 2},
  };
  for (const Case& c : cases) {
    auto clip = AudioClip::DecodeWav(c.bytes);
    if (c.samples < 0) {
      ASSERT_FALSE(clip) << c.what;
      EXPECT_NE(clip.error().find("Invalid WAV"), std::string::npos)
          << c.what << " : " << clip.error();
    } else {
      ASSERT_TRUE(clip) << c.what << " : " << clip.error();
      EXPECT_EQ(clip.value()->samples(), c.samples) << c.what;
    }
  }
}

// A PNG header declaring 8192 x 8192 gray at 1 bit per pixel with a few KB of deflate data: 8 MiB
// of file bits, 256 MiB of RGBA.
Bytes PngBomb() {
  auto chunk = [](Bytes& out, const char* tag, const Bytes& body) {
    AppendBe32(out, static_cast<uint32_t>(body.size()));
    Bytes typed(tag, tag + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    AppendBe32(out, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
  };
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes ihdr;
  AppendBe32(ihdr, 8192);
  AppendBe32(ihdr, 8192);
  ihdr.insert(ihdr.end(), {1, 0, 0, 0, 0});
  chunk(out, "IHDR", ihdr);
  Bytes rows(64 * 1025, 0);  // the first 64 rows: filter byte + 1024 bytes each
  uLongf size = compressBound(static_cast<uLong>(rows.size()));
  Bytes packed(size);
  EXPECT_EQ(compress(packed.data(), &size, rows.data(), static_cast<uLong>(rows.size())), Z_OK);
  packed.resize(size);
  chunk(out, "IDAT", packed);
  chunk(out, "IEND", {});
  return out;
}

TEST(HostileDecodeTest, TexturesOverTheDecodedByteCapAreRefusedFromTheirHeader) {
  Bytes bomb = PngBomb();
  ASSERT_LT(bomb.size(), 8192u);
  auto refused = Texture2D::DecodePng(bomb);
  ASSERT_FALSE(refused);
  const std::string& error = refused.error();
  EXPECT_NE(error.find("over the texture limit"), std::string::npos) << error;

  // The cap is on decoded RGBA bytes: 6 x 4 x 4 = 96.
  Bytes small = test::MakePng(6, 4);
  EXPECT_FALSE(Texture2D::DecodePng(small, 95));
  auto tex = Texture2D::DecodePng(small, 96);
  ASSERT_TRUE(tex) << tex.error();
  EXPECT_EQ(tex.value()->ByteSize(), 96u);
}

TEST(HostileDecodeTest, DocumentsNestedTooDeepAreRefused) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += R"({"name":"n","children":[)";
  for (int i = 0; i < 100000; ++i) deep += "]}";
  std::string shallow = R"({"name":"s","objects":[{"name":"a","children":[{"name":"b"}]}]})";
  for (AssetKind kind : {AssetKind::Template, AssetKind::Scene, AssetKind::Settings}) {
    auto refused = DecodeAsset(kind, "x", Bytes(deep.begin(), deep.end()));
    ASSERT_FALSE(refused);
    const std::string& error = refused.error();
    EXPECT_NE(error.find("nested deeper than 512"), std::string::npos) << error;
    auto accepted = DecodeAsset(kind, "x", Bytes(shallow.begin(), shallow.end()));
    EXPECT_TRUE(accepted) << (accepted ? "" : accepted.error());
  }
}

class HostilePackageTest : public test::PackageFixture {};

TEST_F(HostilePackageTest, TheTextureCapIsAPackageSetting) {
  Pack();
  package_ = AssetSystem::CreatePackage("Main");
  package_->InitializeAsync(OfflineParameters{built_, decryption_, DecodeLimits{95}})
      ->WaitForAsyncComplete();
  auto icon = package_->LoadAssetSync(Loc("UI/icon.png"));  // 6 x 4 RGBA: 96 bytes
  EXPECT_EQ(icon->Status(), OperationStatus::Failed);
  EXPECT_NE(icon->LastError().find("over the texture limit of 95"), std::string::npos)
      << icon->LastError();
  EXPECT_EQ(package_->LoadAssetSync(Loc("Json/Config.json"))->Status(), OperationStatus::Succeed);
}

TEST_F(HostilePackageTest, ABuiltInManifestWithAnOutOfRangeSizeFailsInitialisation) {
  const std::string manifest =
      "{\t\"FileVersion\":1,\"PackageName\":\"i\",\"PackageVersion\":\"\",\"Bundles\": "
      "[\t{\t\"BundleName\":\"s\",\n\"FileName\":\"\",\"FileSize\": 24200000000000000000}]}";
  std::filesystem::path folder = built_ / "Main";
  test::WriteFile(folder / VersionFileName("Main"), "1");
  test::WriteFile(folder / ManifestFileName("Main", "1"), manifest);
  test::WriteFile(folder / ManifestHashFileName("Main", "1"),
                  Md5Hex({reinterpret_cast<const uint8_t*>(manifest.data()), manifest.size()}));
  package_ = AssetSystem::CreatePackage("Main");
  auto init = package_->InitializeAsync(OfflineParameters{built_, decryption_});
  init->WaitForAsyncComplete();
  EXPECT_EQ(init->Status(), OperationStatus::Failed);
  EXPECT_NE(package_->InitializeError().find("FileSize"), std::string::npos)
      << package_->InitializeError();
  EXPECT_EQ(package_->ActiveManifest(), nullptr);
}

}  // namespace
}  // namespace assets
