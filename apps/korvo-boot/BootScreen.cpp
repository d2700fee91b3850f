/*
 * Reads the boot screen's widgets into a plain BootScreenState, formats that as one terminal line
 * and saves the screen as numbered PNGs. After an engine step RunBoot takes the view from
 * BootScreenFinder, passes it through ReadBootScreen and RenderBootScreen, and calls
 * BootFrames::Write when the line differs from the last one printed. BootFrames::Start has to
 * succeed before the first Write.
 */
#include "apps/korvo-boot/BootScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "platform/render/Camera.h"
#include "platform/render/Image.h"
#include "platform/render/Renderer.h"

#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "startup/InstallApkView.h"
#include "startup/UpdateView.h"

namespace korvo::bootapp {

namespace {

template <class T>
bool Shown(const engine::Ref<T>& widget) {
  return widget && widget->Object().activeInHierarchy();
}

template <class T>
std::string TextOf(const engine::Ref<T>& text) {
  return text ? text->text() : std::string();
}

}  // namespace

// The listener only marks the view as stale; the search waits for the next Get. It captures this,
// which is why the class cannot be copied.
BootScreenFinder::BootScreenFinder()
    : sceneLoaded_(engine::SceneManager::AddSceneLoadedListener(
          [this](engine::Scene&, engine::LoadMode) { stale_ = true; })) {}

UpdateView* BootScreenFinder::Get() {
  if (stale_) {
    // Cleared before the search, so a scene without an UpdateView is searched once and not on
    // every frame.
    stale_ = false;
    view_ = engine::Ref<UpdateView>(engine::FindObjectOfType<UpdateView>(true));
  }
  return view_.Get();
}

// Texts are read even while their widgets are hidden; visibility is recorded for the bar and the
// installer alone.
std::optional<BootScreenState> ReadBootScreen(const UpdateView* view) {
  if (!view) return std::nullopt;
  BootScreenState s;
  s.tips = TextOf(view->gameTips);
  s.barVisible = Shown(view->progressBar);
  if (view->progressBar) s.bar = view->progressBar->value();
  s.percent = TextOf(view->progressText);
  s.version = TextOf(view->version);
  if (Shown(view->m_InstallApkView)) {
    s.installerVisible = true;
    s.installerProgress = TextOf(view->m_InstallApkView->downloadProgressText);
  }
  return s;
}

std::string ProgressBar(float value, int cells) {
  if (!(value >= 0)) value = 0;  // NaN too
  value = std::min(value, 1.0f);
  // With 20 cells, 0.5 fills 10 and 0.98 (19.6) already fills all 20. The clamping above keeps
  // filled within 0 to cells, so the count of dashes cannot go negative and wrap as a size_t.
  int filled = static_cast<int>(std::lround(value * static_cast<float>(cells)));
  return "[" + std::string(static_cast<size_t>(filled), '#') +
         std::string(static_cast<size_t>(cells - filled), '-') + "]";
}

std::string RenderBootScreen(const BootScreenState& s) {
  // An empty tips line (before the first step says anything) gets no cell of its own.
  std::string line = s.tips.empty() ? "|" : "| " + s.tips + " |";
  if (s.barVisible) {
    line += " " + ProgressBar(s.bar);
    if (!s.percent.empty()) line += " " + s.percent;
    line += " |";
  }
  line += " " + s.version + " |";
  if (s.installerVisible) line += " installer " + s.installerProgress + " |";
  return line;
}

// Call it once the boot scene is loaded, because the camera is created in that scene.
bool BootFrames::Start(const std::filesystem::path& folder, int width, int height,
                       std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder)) {
    error = "cannot make the frames folder " + folder.string() + (ec ? ": " + ec.message() : "");
    return false;
  }
  render::Renderer& renderer = render::Renderer::Current();
  if (!renderer.available()) {
    error = "cannot draw frames: " + renderer.unavailableReason();
    return false;
  }
  renderer.SetScreenSize(width, height);
  // In the boot scene, so it goes with it.
  engine::SceneObject::Create("frames camera").AddComponent<render::Camera>().backgroundColor =
      engine::Color::black();
  folder_ = folder;
  return true;
}

bool BootFrames::Write(std::string& error) {
  render::Image image;
  if (!render::Renderer::Current().CaptureScreen(image)) {
    error = "cannot read the screen back";
    return false;
  }
  char name[32];
  std::snprintf(name, sizeof name, "frame-%04d.png", written_ + 1);
  const std::filesystem::path path = folder_ / name;
  if (auto png = image.WritePng(path.string()); !png) {
    error = "cannot write " + path.string() + ": " + png.error();
    return false;
  }
  // Counted after a successful write, so a failed one uses up no number.
  ++written_;
  return true;
}

}  // namespace korvo::bootapp
