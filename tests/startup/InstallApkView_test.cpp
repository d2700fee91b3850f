#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/Console.h"
#include "platform/engine/Document.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Find.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "startup/InstallApkView.h"
#include "startup/MessageBox.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/RecordingBridge.h"
#include "tests/support/StepUntil.h"

namespace {

namespace fs = std::filesystem;
using korvo::InstallApkView;
using korvo::MessageBox;

// The value is a percentage with at most one decimal, and a trailing zero is dropped, so 0.5 gives
// "50%". A tie goes to the even digit: 0.0625 is 6.25% and becomes 6.2, while 0.0875 is 8.75% and
// becomes 8.8.
TEST(InstallApkViewFormat, ProgressTextRoundsHalvesToEven) {
  struct Case {
    float p;
    const char* text;
  };
  for (const Case& c : std::vector<Case>{{0, "0%"},
                                         {0.125f, "12.5%"},
                                         {0.0625f, "6.2%"},
                                         {0.0875f, "8.8%"},
                                         {0.4567f, "45.7%"},
                                         {0.5f, "50%"},
                                         {1, "100%"}}) {
    EXPECT_EQ(InstallApkView::FormatProgress(c.p), c.text) << c.p;
  }
}

// A query string stays part of the name. No name is returned when the last segment is empty, is
// "." or "..", or contains backslashes, which some systems read as folder separators; joined to
// the download folder, such a name could point outside it.
TEST(InstallApkViewFormat, FileNameIsTheLastSegmentAndMustStayInTheFolder) {
  EXPECT_EQ(InstallApkView::FileNameOf("https://cdn.example/apk/game-1.2.apk"), "game-1.2.apk");
  EXPECT_EQ(InstallApkView::FileNameOf("https://cdn.example/game.apk?v=3"), "game.apk?v=3");
  for (const char* bad : {"https://cdn.example/apk/", "https://cdn.example/..", "http://x/.",
                          "https://cdn.example/a\\..\\..\\b.apk", ""}) {
    EXPECT_FALSE(InstallApkView::FileNameOf(bad).has_value()) << bad;
  }
}

// Serves a 1000-byte package whose bytes go out only as far as the test allows.
class PackageServer {
 public:
  static constexpr size_t kSize = 1000;

  PackageServer() {
    // The repeating alphabet makes the position of a byte visible, so a lost or misplaced chunk
    // shows when the stored file is compared with the body.
    for (size_t i = 0; i < kSize; ++i) body_.push_back(static_cast<char>('a' + i % 26));
    server_.Get("/pkg/app-1.2.apk", [this](const httplib::Request&, httplib::Response& res) {
      ++hits_;
      // The library calls the provider again with a growing offset until the declared size has
      // been sent. Returning false aborts the transfer.
      res.set_content_provider(kSize, "application/octet-stream",
                               [this](size_t offset, size_t, httplib::DataSink& sink) {
                                 // With 125 bytes allowed, the call at offset 0 sends 125 bytes
                                 // and the call at offset 125 blocks until Allow raises the total.
                                 size_t upTo = WaitForAllowance(offset);
                                 // Reached when the wait ended by timeout or shutdown with nothing
                                 // new to send.
                                 if (upTo <= offset) return false;
                                 return sink.write(body_.data() + offset, upTo - offset);
                               });
    });
    // Declares the whole size, sends half, then drops the connection.
    server_.Get("/drop/app.apk", [this](const httplib::Request&, httplib::Response& res) {
      ++hits_;
      res.set_content_provider(kSize, "application/octet-stream",
                               [this](size_t offset, size_t, httplib::DataSink& sink) {
                                 // The first call sends 500 bytes and the second, at offset 500,
                                 // gives up, so the client receives less than the 1000 bytes it
                                 // was promised.
                                 if (offset >= kSize / 2) return false;
                                 return sink.write(body_.data(), kSize / 2);
                               });
    });
    server_.Get("/missing/app.apk", [this](const httplib::Request&, httplib::Response& res) {
      ++hits_;
      res.status = 404;
      res.set_content("not here", "text/plain");
    });
    server_.set_keep_alive_max_count(1);  // so stopping does not wait for idle connections
    // The system picks a free port, so parallel runs do not collide. Binding before the thread
    // starts means the port is known by the time Url is used.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Waits up to about a second (500 times 2 ms) for the accept loop, so that neither a request
    // nor the stop in the destructor comes before the server runs.
    for (int i = 0; i < 500 && !server_.is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Handlers blocked in WaitForAllowance are released first, by the full allowance and then by the
  // closing flag. Otherwise the join would be held up until their ten-second wait ran out.
  ~PackageServer() {
    Allow(kSize);
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    cv_.notify_all();
    server_.stop();
    thread_.join();
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Sets the total that may be sent, not an increment: Allow(500) after Allow(125) permits 500
  // bytes in all. The total carries over to later requests to the same server.
  void Allow(size_t bytes) {
    {
      std::lock_guard lock(mutex_);
      allowed_ = bytes;
    }
    cv_.notify_all();
  }
  const std::string& body() const { return body_; }
  int hits() const { return hits_; }

 private:
  // Blocks a server thread until there is something to send beyond the offset. After ten seconds
  // or on shutdown it returns the total as it stands, which may be no larger than the offset, so
  // the caller has to compare the two.
  size_t WaitForAllowance(size_t offset) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, std::chrono::seconds(10), [&] { return allowed_ > offset || closing_; });
    return allowed_;
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::string body_;
  // Guards allowed_ and closing_, which the test thread sets and the server threads wait on.
  std::mutex mutex_;
  std::condition_variable cv_;
  size_t allowed_ = 0;
  bool closing_ = false;
  // Atomic because handlers count on server threads while the test reads from its own.
  std::atomic<int> hits_{0};
};

// The root starts inactive, so the view's activation happens in ShowUI and not when the template
// is instantiated. The fields refer to the three children by name.
constexpr const char* kViewTemplate = R"({
  "name": "InstallApkView", "active": false,
  "components": [{"type": "RectTransform"},
    {"type": "InstallApkView", "fields": {"packageName": "com.korvo.game",
      "downloadProgressSlider": "Progress", "downloadProgressText": "Label",
      "btnStall": "Install"}}],
  "children": [
    {"name": "Progress", "components": [{"type": "RectTransform"}, {"type": "Slider"}]},
    {"name": "Label", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
    {"name": "Install", "components": [{"type": "RectTransform"}, {"type": "Image"},
                                       {"type": "Button"}]}]})";

class InstallApkViewTest : public korvo::test::EngineTest {
 protected:
  void SetUp() override {
    InstallApkView::RegisterType();
    engine::Application::SetStreamingAssetsPath(KORVO_SOURCE_DIR "/content/builtin");
    dataDir_ = fs::temp_directory_path() /
               ("korvo-apk-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dataDir_);
    fs::create_directories(dataDir_);
    engine::Application::SetPersistentDataPath(dataDir_);
    bridge_ = std::make_shared<android::RecordingBridge>();
    bridge_->SetActivity(bridge_->MakeObject("com.korvo.game.MainActivity"));
    utils_ = bridge_->MakeObject("com.korvo.game.InstallApkUtils");
    bridge_->ReturnForClass("com.korvo.game.InstallApkUtils", "getInstance", utils_);
    android::Bridge::SetCurrent(bridge_);

    auto tmpl = engine::Template::Parse(kViewTemplate);
    ASSERT_TRUE(tmpl);
    root_ = engine::Instantiate(tmpl.value());
    ASSERT_NE(root_, nullptr);
    view_ = root_->GetComponent<InstallApkView>();
    ASSERT_NE(view_, nullptr);
  }
  void TearDown() override { fs::remove_all(dataDir_); }

  // Steps frames until `done` holds (bounded; the server runs on its own thread).
  static bool StepUntil(const std::function<bool()>& done) {
    return korvo::test::StepUntil(done, std::chrono::seconds(10));
  }

  std::string ProgressText() const { return ui::Find<ui::Text>(*root_, "Label")->text(); }
  engine::SceneObject& Child(const char* path) const { return *ui::FindChild(*root_, path); }
  // Returns the path argument of each installApk call in the order made, and fails the test if a
  // call went to another object.
  std::vector<std::string> InstallCalls() const {
    std::vector<std::string> out;
    for (const auto& c : bridge_->CallsTo("installApk")) {
      EXPECT_EQ(c.target, utils_);
      out.push_back(android::AsString(c.args.at(0)));
    }
    return out;
  }
  fs::path ApkDir() const { return dataDir_ / "ApkFile"; }

  fs::path dataDir_;
  std::shared_ptr<android::RecordingBridge> bridge_;
  android::JavaObject utils_;
  engine::SceneObject* root_ = nullptr;
  InstallApkView* view_ = nullptr;
};

// Follows one download from start to finish: 125 of 1000 bytes reads as 12.5%, 500 as 50%, and the
// full size swaps the progress bar for the install button.
TEST_F(InstallApkViewTest, DownloadsWithProgressThenInstallsAndArmsTheButton) {
  PackageServer server;
  view_->ShowUI(server.Url("/pkg/app-1.2.apk"));
  EXPECT_TRUE(root_->activeSelf());
  EXPECT_FALSE(Child("Install").activeSelf());
  EXPECT_TRUE(Child("Progress").activeSelf());
  // Created on activation with the activity, and registered at its first frame.
  auto getInstance = bridge_->CallsTo("getInstance");
  // Fatal on a mismatch, because the lines below index the first element.
  ASSERT_EQ(getInstance.size(), 1u);
  EXPECT_EQ(getInstance[0].className, "com.korvo.game.InstallApkUtils");
  EXPECT_EQ(android::AsObject(getInstance[0].args.at(0)), bridge_->CurrentActivity());

  // The server has released nothing yet, so this value cannot be overtaken by the download.
  EXPECT_EQ(ProgressText(), "0%");
  server.Allow(125);
  EXPECT_TRUE(StepUntil([&] { return ProgressText() == "12.5%"; })) << ProgressText();
  EXPECT_FLOAT_EQ(ui::Find<ui::Slider>(*root_, "Progress")->value(), 0.125f);
  EXPECT_EQ(bridge_->CallsTo("registerBroadcast").size(), 1u);
  server.Allow(500);
  EXPECT_TRUE(StepUntil([&] { return ProgressText() == "50%"; })) << ProgressText();
  // Nothing is under the final name while the download runs.
  EXPECT_FALSE(fs::exists(ApkDir() / "app-1.2.apk"));
  server.Allow(PackageServer::kSize);
  EXPECT_TRUE(StepUntil([&] { return ProgressText() == "下载完成"; })) << ProgressText();

  const std::string path = (ApkDir() / "app-1.2.apk").string();
  std::ifstream in(path, std::ios::binary);
  std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(stored, server.body());
  // Exactly one entry in the folder means that no partial file was left beside the finished one.
  EXPECT_EQ(std::distance(fs::directory_iterator(ApkDir()), fs::directory_iterator()), 1);
  // The installer was already asked once without a press; the two clicks below bring the count to
  // three.
  EXPECT_EQ(InstallCalls(), (std::vector<std::string>{path}));
  EXPECT_FALSE(Child("Progress").activeSelf());
  EXPECT_TRUE(Child("Install").activeSelf());
  EXPECT_FLOAT_EQ(ui::Find<ui::Slider>(*root_, "Progress")->value(), 1);

  // Each press asks the installer again, with the same path.
  ui::EventSystem::Click(Child("Install"));
  ui::EventSystem::Click(Child("Install"));
  EXPECT_EQ(InstallCalls(), (std::vector<std::string>{path, path, path}));

  engine::DestroyImmediate(*root_);
  EXPECT_EQ(bridge_->CallsTo("unregisterBroadcast").size(), 1u);
}

// A file under the expected name is enough. Its text is plainly no package, and still it goes to
// the installer unread, with the button shown as after a download.
TEST_F(InstallApkViewTest, AnExistingFileIsInstalledAtOnceWithoutDownloading) {
  PackageServer server;
  fs::create_directories(ApkDir());
  // The temporary stream closes at the end of the statement, so the text is on disk before ShowUI
  // looks for the file.
  std::ofstream(ApkDir() / "app-1.2.apk") << "earlier download";
  view_->ShowUI(server.Url("/pkg/app-1.2.apk"));
  const std::string path = (ApkDir() / "app-1.2.apk").string();
  EXPECT_EQ(ProgressText(), "下载完成");
  EXPECT_TRUE(Child("Install").activeSelf());
  EXPECT_FALSE(Child("Progress").activeSelf());
  EXPECT_EQ(InstallCalls(), (std::vector<std::string>{path}));
  // Gives a request that was started by mistake a few frames to reach the server before the hit
  // count is checked.
  for (int i = 0; i < 5; ++i) engine::Engine::Step(0.016f);
  EXPECT_EQ(server.hits(), 0);
  ui::EventSystem::Click(Child("Install"));
  EXPECT_EQ(InstallCalls(), (std::vector<std::string>{path, path}));
}

TEST_F(InstallApkViewTest, AFailedDownloadShowsTheErrorDialogLeavesNoFileAndQuits) {
  PackageServer server;
  struct Case {
    const char* what;
    std::string url;
    // Requests expected to reach a handler. It is 0 for the refused connection and for the two
    // URLs without a usable file name, which are turned down before anything is sent.
    int hits;
  };
  const std::vector<Case> cases{
      {"connection dropped halfway", server.Url("/drop/app.apk"), 1},
      {"HTTP error", server.Url("/missing/app.apk"), 1},
      {"connection refused", "http://127.0.0.1:1/app.apk", 0},
      {"URL without a file name", server.Url("/pkg/"), 0},
      {"URL naming the parent folder", server.Url("/.."), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Created anew in each round, so the error line of an earlier case cannot satisfy the check.
    engine::ConsoleCapture log;
    // One server serves all cases, so only the difference in hits belongs to this one.
    int hitsBefore = server.hits();
    view_->ShowUI(c.url);
    ASSERT_TRUE(StepUntil([] { return !MessageBox::showed().empty(); }));
    auto box = MessageBox::showed().front();
    EXPECT_EQ(ui::Find<ui::Text>(*box->sceneObject(), "bg/Title")->text(), "错误");
    EXPECT_EQ(ui::Find<ui::Text>(*box->sceneObject(), "bg/Content/Text")->text(),
              "下载更新失败，请检查网络后重试");
    EXPECT_EQ(ui::Find<ui::Text>(*box->sceneObject(), "bg/Buttons/Ok/Text")->text(), "确定");
    EXPECT_EQ(ui::Find<ui::Text>(*box->sceneObject(), "bg/Buttons/No/Text")->text(), "取消");
    EXPECT_TRUE(log.Contains("Download Error:"));
    EXPECT_EQ(server.hits() - hitsBefore, c.hits);
    EXPECT_FALSE(fs::exists(ApkDir() / "app.apk"));
    // Some failures come before the folder exists. The first test guards the second, since
    // is_empty throws for a missing path.
    EXPECT_TRUE(!fs::exists(ApkDir()) || fs::is_empty(ApkDir()));
    EXPECT_TRUE(InstallCalls().empty());
    // The dialog alone must not quit the app; that waits for a button, here the one marked No.
    EXPECT_FALSE(engine::Application::IsQuitting());

    ui::EventSystem::Click(*ui::FindChild(*box->sceneObject(), "bg/Buttons/No"));
    EXPECT_TRUE(engine::Application::IsQuitting());
    TearDown();  // the app quit: the next case starts it again
    RestartContext();
    SetUp();
  }
}

}  // namespace
