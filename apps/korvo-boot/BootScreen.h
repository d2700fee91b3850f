#pragma once
// The terminal render of the boot screen: what the boot screen shows (tips line, progress bar
// with its percentage, version line, the installer's progress) read from its widgets, and a
// compact one-line text of it.

#include <optional>
#include <string>

namespace korvo::bootapp {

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

// The boot screen of the loaded scenes; nothing once it is gone (the login scene replaced it).
std::optional<BootScreenState> ReadBootScreen();

// "[#####-----]": `cells` cells, filled by value (clamped to 0..1, rounded to the nearest cell).
std::string ProgressBar(float value, int cells = 20);
// "| <tips> | [####----] 50% | App:1.0.0 Res:0 |"; the tips cell only when there are tips, the
// bar only while it is shown, the installer's progress only while its view is shown.
std::string RenderBootScreen(const BootScreenState& state);

}  // namespace korvo::bootapp
