// The asset-system adapters of the package "Main": URL joins, the built-in list, the delivery and
// decryption services, and the unscrambling bundle stream (also under a real package load).

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/BoxKorvoDll.h"
#include "core/Exceptions.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/AssetTypes.h"
#include "platform/assets/Package.h"
#include "platform/engine/Application.h"
#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "startup/BundleStream.h"
#include "startup/PackageAdapters.h"
#include "startup/StreamingAssetsHelper.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TempDir.h"
#include "tools/korvo-pack/Packer.h"

namespace korvo {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> out(n);
  for (auto& b : out) b = static_cast<uint8_t>(gen());
  return out;
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  testsupport::WriteFile(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

TEST(RemoteServicesTest, JoinsBaseSlashAndNameWithoutTrimming) {
  struct Case {
    std::string base, file, want;
  } cases[] = {
      {"http://cdn.test/res", "a.bundle", "http://cdn.test/res/a.bundle"},
      {"http://cdn.test/res/", "a.bundle", "http://cdn.test/res//a.bundle"},
      {"", "a.bundle", "/a.bundle"},
      {"http://cdn.test", "", "http://cdn.test/"},
  };
  for (const auto& c : cases) {
    RemoteServices remote(c.base, c.base);
    EXPECT_EQ(remote.GetRemoteMainURL(c.file), c.want) << c.base;
    EXPECT_EQ(remote.GetRemoteFallbackURL(c.file), c.want) << c.base;
  }
  RemoteServices both("http://main.test", "http://fallback.test/x");
  EXPECT_EQ(both.GetRemoteMainURL("v.version?t=1"), "http://main.test/v.version?t=1");
  EXPECT_EQ(both.GetRemoteFallbackURL("v.version"), "http://fallback.test/x/v.version");
}

TEST(DeliveryAndDecryptionServicesTest, AnswerTheirFixedValuesAndRefuseWhatIsNotOffered) {
  DefaultDeliveryQueryServices delivery;
  EXPECT_FALSE(delivery.QueryDeliveryFiles("Main", "a.bundle"));
  EXPECT_THROW(delivery.GetDeliveryFileInfo("Main", "a.bundle"), NotImplemented);

  GameDecryptionServices decryption;
  for (const char* name : {"a", "assets/ui", ""}) {
    EXPECT_EQ(decryption.LoadFromFileOffset({name, "/nowhere"}), 32u);
  }
  EXPECT_EQ(decryption.GetManagedReadBufferSize(), 1024u);
  EXPECT_THROW(decryption.LoadFromMemory({"a", "/nowhere"}), NotImplemented);
  EXPECT_THROW(decryption.LoadFromStream({"a", "/nowhere/missing.bundle"}), FileNotFound);
}

class BuildinListTest : public korvo::test::EngineTest {
 protected:
  void SetUp() override { engine::Application::SetStreamingAssetsPath(dir_.Path()); }
  void WriteList(const std::string& json) {
    testsupport::WriteFile(dir_ / "Resources/BuildinFileManifest.json", json);
  }
  testsupport::TempDir dir_{"korvo-buildin"};
};

TEST_F(BuildinListTest, ListedNamesAreBuiltInForAnyPackageExactlyAsWritten) {
  WriteList(R"({"BuildinFiles": ["a_1.bundle", "b_2.rawfile", "a_1.bundle"]})");
  GameQueryServices query;
  EXPECT_TRUE(query.QueryStreamingAssets("Main", "a_1.bundle"));
  EXPECT_TRUE(query.QueryStreamingAssets("Other", "a_1.bundle"));
  EXPECT_TRUE(query.QueryStreamingAssets("", "b_2.rawfile"));
  EXPECT_FALSE(query.QueryStreamingAssets("Main", "A_1.bundle"));
  EXPECT_FALSE(query.QueryStreamingAssets("Main", "a_1.bundle "));
  EXPECT_FALSE(query.QueryStreamingAssets("Main", "c.bundle"));
}

TEST_F(BuildinListTest, AMissingListMeansNothingIsBuiltInAndIsNotReadAgain) {
  GameQueryServices query;
  EXPECT_FALSE(query.QueryStreamingAssets("Main", "a_1.bundle"));
  WriteList(R"({"BuildinFiles": ["a_1.bundle"]})");
  EXPECT_FALSE(query.QueryStreamingAssets("Main", "a_1.bundle"));
  EXPECT_FALSE(GameQueryServices().QueryStreamingAssets("Main", "a_1.bundle"))
      << "read once per context";
  RestartContext();
  SetUp();
  EXPECT_TRUE(GameQueryServices().QueryStreamingAssets("Main", "a_1.bundle"));
  EXPECT_FALSE(query.QueryStreamingAssets("Main", "a_1.bundle")) << "keeps its context's list";
}

TEST_F(BuildinListTest, AMalformedListIsReportedWithItsReasonAndCountsAsEmpty) {
  for (auto [bad, reason] : {
           std::pair{"not json", "not JSON"},
           std::pair{"[1]", "not a JSON object"},
           std::pair{R"({"BuildinFiles": "a"})", "\"BuildinFiles\" is not a list"},
           std::pair{R"({"BuildinFiles": ["a", 3]})",
                     "\"BuildinFiles\" holds a value that is not a string"},
       }) {
    RestartContext();
    SetUp();
    WriteList(bad);
    engine::ConsoleCapture console;
    EXPECT_FALSE(StreamingAssetsHelper::FileExists("Main", "a")) << bad;
    EXPECT_TRUE(console.Contains(std::string("BuildinFileManifest unreadable: ") + reason)) << bad;
  }
}

TEST_F(BuildinListTest, QueriesFromOtherThreadsSeeTheListReadOnTheMainThread) {
  std::string json = R"({"BuildinFiles": [)";
  for (int i = 0; i < 2000; ++i) json += (i ? ",\"f" : "\"f") + std::to_string(i) + "\"";
  WriteList(json + "]}");
  GameQueryServices query;  // reads the list here
  fs::remove(dir_ / "Resources/BuildinFileManifest.json");
  std::vector<std::thread> threads;
  std::vector<int> found(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back(
        [t, &found, &query] { found[t] = query.QueryStreamingAssets("Main", "f1999") ? 1 : 0; });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(found, std::vector<int>(8, 1));
}

// A file scrambled as a whole with the resources table, and its plain bytes.
class BundleStreamTest : public korvo::test::EngineTest {
 protected:
  void SetUp() override {
    plain_ = RandomBytes(10007, 7);
    auto scrambled = plain_;
    BoxKorvoDll::EncryptRes(scrambled);
    path_ = dir_ / "s.bundle";
    WriteBytes(path_, scrambled);
  }
  std::vector<uint8_t> ReadAllWith(assets::ReadStream& s, size_t bufferSize) {
    std::vector<uint8_t> out, buf(bufferSize);
    while (true) {
      engine::Result<size_t> n = s.Read(buf.data(), buf.size());
      EXPECT_TRUE(n) << n.error();
      if (!n || n.value() == 0) break;
      out.insert(out.end(), buf.begin(), buf.begin() + static_cast<ptrdiff_t>(n.value()));
    }
    return out;
  }
  testsupport::TempDir dir_{"korvo-bundlestream"};
  std::vector<uint8_t> plain_;
  fs::path path_;
};

TEST_F(BundleStreamTest, AnyBufferSizeReadsThePlainBytes) {
  for (size_t size : {1u, 7u, 1024u, 20000u}) {
    BundleStream s(path_);
    EXPECT_EQ(s.Length(), plain_.size());
    EXPECT_EQ(ReadAllWith(s, size), plain_) << size;
    EXPECT_EQ(s.Position(), plain_.size());
  }
}

TEST_F(BundleStreamTest, ReadsAfterASeekEqualThePlainBytesFromThere) {
  BundleStream s(path_);
  ASSERT_TRUE(s.Seek(5000));
  EXPECT_EQ(s.Position(), 5000u);
  std::vector<uint8_t> rest(plain_.begin() + 5000, plain_.end());
  EXPECT_EQ(ReadAllWith(s, 7), rest);

  ASSERT_TRUE(s.Seek(3));
  uint8_t one = 0;
  ASSERT_EQ(s.Read(&one, 1).value(), 1u);
  EXPECT_EQ(one, plain_[3]);
  EXPECT_FALSE(s.Seek(plain_.size() + 1));
}

TEST_F(BundleStreamTest, EveryReadEntryUnscrambles) {
  BundleStream s(path_);
  std::vector<uint8_t> buf(100, 0xEE);
  ASSERT_TRUE(s.Seek(10));
  ASSERT_EQ(s.Read(buf.data(), 20, 50).value(), 50u);
  EXPECT_EQ(buf[19], 0xEE);
  EXPECT_TRUE(std::equal(buf.begin() + 20, buf.begin() + 70, plain_.begin() + 10));
  EXPECT_EQ(buf[70], 0xEE);

  std::vector<uint8_t> exact(30);
  auto read = s.ReadExact(exact.data(), exact.size());
  ASSERT_TRUE(read) << read.error();
  EXPECT_TRUE(std::equal(exact.begin(), exact.end(), plain_.begin() + 60));

  ASSERT_TRUE(s.Seek(plain_.size()));
  // The end of the file: nothing read, nothing changed.
  EXPECT_EQ(s.Read(buf.data(), buf.size()).value(), 0u);
}

TEST_F(BundleStreamTest, OpensForReadingOnlyAndRefusesWritingForms) {
  {
    BundleStream two(path_, FileMode::Open);
    EXPECT_EQ(ReadAllWith(two, 1024), plain_);
    const auto both = static_cast<FileShare>(static_cast<int32_t>(FileShare::ReadWrite) |
                                             static_cast<int32_t>(FileShare::Delete) | 16);
    for (FileShare sharing : {FileShare::None, FileShare::Read, both}) {
      BundleStream four(path_, FileMode::Open, FileAccess::Read, sharing);
      EXPECT_EQ(ReadAllWith(four, 7), plain_);
    }
  }
  EXPECT_THROW(BundleStream(dir_ / "missing.bundle", FileMode::Open), FileNotFound);

  const auto scrambledSize = fs::file_size(path_);
  const fs::path absent = dir_ / "absent.bundle";
  const struct {
    FileMode mode;
    FileAccess access;
    FileShare sharing;
    const char* argument;
  } refused[] = {
      {FileMode::CreateNew, FileAccess::Read, FileShare::Read, "\"mode\""},
      {FileMode::Create, FileAccess::Read, FileShare::Read, "\"mode\""},
      {FileMode::OpenOrCreate, FileAccess::Read, FileShare::Read, "\"mode\""},
      {FileMode::Truncate, FileAccess::Read, FileShare::Read, "\"mode\""},
      {FileMode::Append, FileAccess::Read, FileShare::Read, "\"mode\""},
      {static_cast<FileMode>(0), FileAccess::Read, FileShare::Read, "\"mode\" out of range: 0"},
      {FileMode::Open, FileAccess::Write, FileShare::Read, "\"access\""},
      {FileMode::Open, FileAccess::ReadWrite, FileShare::Read, "\"access\""},
      {FileMode::Open, static_cast<FileAccess>(7), FileShare::Read, "\"access\" out of range: 7"},
      {FileMode::Open, FileAccess::Read, static_cast<FileShare>(8), "\"sharing\" out of range: 8"},
  };
  for (const auto& c : refused) {
    for (const fs::path& target : {path_, absent}) {
      SCOPED_TRACE(std::string(c.argument) + " " + target.filename().string());
      try {
        BundleStream s(target, c.mode, c.access, c.sharing);
        ADD_FAILURE() << "accepted";
      } catch (const ArgumentOutOfRange& e) {
        EXPECT_NE(std::string(e.what()).find(c.argument), std::string::npos) << e.what();
      }
      if (c.access == FileAccess::Read && c.sharing == FileShare::Read) {
        // The two-argument form refuses the same modes.
        EXPECT_THROW(BundleStream(target, c.mode), ArgumentOutOfRange);
      }
      // Refused before the file system is touched: nothing created, truncated or appended to.
      EXPECT_FALSE(fs::exists(absent));
      EXPECT_EQ(fs::file_size(path_), scrambledSize);
    }
  }
}

// The asset system reading a package's Offset32 and Stream bundles through the services.
TEST(GameDecryptionServicesTest, APackageLoadsItsScrambledBundlesThroughTheServices) {
  testsupport::TempDir dir("korvo-decrypt");
  testsupport::WriteFile(dir / "content/Assets/O/offset.txt", "offset text");
  std::string big(50000, 'x');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 23);
  testsupport::WriteFile(dir / "content/Assets/S/stream.txt", big);
  testsupport::WriteFile(dir / "content/korvo-pack.json", R"({"Rules":[
      {"Match":"Assets/O/**","LoadMethod":"Offset32"},
      {"Match":"Assets/S/**","LoadMethod":"Stream"}]})");
  pack::PackResult r =
      pack::BuildPackage({dir / "content", dir / "built/Main", "Main", "1.0.0", std::nullopt});
  ASSERT_TRUE(r.ok) << r.error;

  korvo::test::ScopedContext context;
  assets::AssetSystem::Initialize();
  assets::Package* package = assets::AssetSystem::CreatePackage("Main");
  ASSERT_NE(package, nullptr);
  auto init = package->InitializeAsync(
      assets::OfflineParameters{dir / "built", std::make_shared<GameDecryptionServices>()});
  init->WaitForAsyncComplete();
  ASSERT_EQ(package->InitializeStatus(), assets::OperationStatus::Succeed) << init->Error();

  auto offset = package->LoadAssetSync<assets::TextAsset>("Assets/O/offset.txt");
  ASSERT_EQ(offset->Status(), assets::OperationStatus::Succeed) << offset->LastError();
  EXPECT_EQ(offset->GetAssetObject<assets::TextAsset>()->text(), "offset text");
  auto stream = package->LoadAssetSync<assets::TextAsset>("Assets/S/stream.txt");
  ASSERT_EQ(stream->Status(), assets::OperationStatus::Succeed) << stream->LastError();
  EXPECT_EQ(stream->GetAssetObject<assets::TextAsset>()->text(), big);
  offset->Release();
  stream->Release();
}

}  // namespace
}  // namespace korvo
