#pragma once
// The terminal render of the boot screen: what the boot screen shows (tips line, progress bar
// with its percentage, version line, the installer's progress) read from its widgets, and a
// compact one-line text of it.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/engine/Event.h"
#include "platform/engine/Ref.h"
#include "startup/UpdateView.h"

namespace korvo::bootapp {

// The boot screen's view among the loaded scenes, looked up again only after a scene load (the
// login scene replaces the boot scene), so a frame reads it without a walk of the scene.
class BootScreenFinder {
 public:
  BootScreenFinder();
  BootScreenFinder(const BootScreenFinder&) = delete;
  BootScreenFinder& operator=(const BootScreenFinder&) = delete;
  // Null once the view is gone, or when the loaded scenes have none.
  UpdateView* Get();

 private:
  engine::Ref<UpdateView> view_;
  bool stale_ = true;
  engine::Subscription sceneLoaded_;
};

struct BootScreenState {
  std::string tips;
  bool barVisible = false;
  float bar = 0;        // the bar's value, 0..1
  std::string percent;  // the percentage text beside the bar
  std::string version;  // the version line
  bool installerVisible = false;
  std::string installerProgress;

  bool operator==(const BootScreenState&) const = default;
};

// What the boot screen `view` shows; nothing without one (the login scene replaced it).
std::optional<BootScreenState> ReadBootScreen(const UpdateView* view);

// "[#####-----]": `cells` cells, filled by value (clamped to 0..1, rounded to the nearest cell).
std::string ProgressBar(float value, int cells = 20);
// "| <tips> | [####----] 50% | App:1.0.0 Res:0 |"; the tips cell only when there are tips, the
// bar only while it is shown, the installer's progress only while its view is shown.
std::string RenderBootScreen(const BootScreenState& state);

// The drawn boot screen written as PNGs (frame-0001.png, ...) into a folder: the context's
// renderer at the given size (the canvas scaler fits the 1080 x 1920 layout to it), with a
// camera that clears behind the UI.
class BootFrames {
 public:
  // False with `error` set when the folder cannot be made or rendering is off.
  bool Start(const std::filesystem::path& folder, int width, int height, std::string& error);
  // Writes the screen as the last frame drew it; false with `error` set when it cannot.
  bool Write(std::string& error);
  int written() const { return written_; }

 private:
  std::filesystem::path folder_;
  int written_ = 0;
};

}  // namespace korvo::bootapp
