#pragma once
// Command-line options of korvo-boot.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Application.h"

namespace korvo::bootapp {

enum class Answer { Ok, No };

// Which SDK facade the boot scene's facade becomes: as authored, or the publisher's (started
// outside debug mode, answered by the scripted publisher SDK).
enum class SdkVariant { AsAuthored, Publisher };

struct BootOptions {
  // Version-service endpoint; empty: serve the sample package from a local server on loopback.
  std::string server;
  // Persistent data folder (settings, cache); empty: the default (DefaultDataFolder).
  std::filesystem::path data;
  // How dialogs are answered: from the terminal when stdin is one and no answer was given,
  // else this answer (Ok when none was given).
  std::optional<Answer> answer;
  double timeoutSeconds = 120;
  // A download that receives nothing for this long fails (and is tried again).
  double stallTimeoutSeconds = 20;
  // How long the login scene runs before the program ends (0: it ends once the scene runs).
  double loginSeconds = 0;
  engine::Platform platform = engine::Platform::LinuxPlayer;
  engine::NetworkReachability network = engine::NetworkReachability::ViaLocalAreaNetwork;
  std::string appVersion = KORVO_BOOT_APP_VERSION;
  // The record's "version" the local server answers with; empty: the app version.
  std::string serverVersion;
  std::filesystem::path builtin;  // the app's built-in folder; empty: the embedded default
  std::filesystem::path package;  // CDN folder the local server serves; empty: embedded default
  uint64_t sampleExtraBytes = 0;  // > 0: serve the sample package padded by this many bytes
  // Non-empty: the boot screen is drawn and written here as a PNG whenever it changes.
  std::filesystem::path frames;
  SdkVariant sdk = SdkVariant::AsAuthored;
  // Non-empty: what the publisher SDK answers (and the game steps to run once the login scene
  // runs); checked before the boot starts. Empty: the data folder's "sdk-script.json", if any.
  std::filesystem::path sdkScript;
  // Non-empty: the analytics receiver (a whole URL), with analytics switched on.
  std::string analyticsUrl;
  int framesWidth = 1080;  // the frames' size in pixels (--frames-size WxH)
  int framesHeight = 1920;
  // --no-signature: no publisher key, so manifests are not authenticated (local development);
  // else they must be signed with the sample key the build made (DefaultPublicKey).
  bool noSignature = false;
  bool agreement = false;  // show the user-agreement panel at start
  bool verbose = false;    // engine console lines to stderr as well
  bool help = false;
};

struct ParseResult {
  BootOptions options;
  std::string error;  // non-empty: the arguments are not usable
};

ParseResult ParseBootOptions(const std::vector<std::string>& args);
std::string UsageText();

// The built-in folder and the CDN folder the build produced: beside the executable's build tree
// (<build>/apps/korvo-boot/korvo-boot -> <build>/content/...), else the paths of the build that
// compiled it.
std::filesystem::path DefaultBuiltinFolder();
std::filesystem::path DefaultPackageFolder();
// The sample key pair the build made: the public key korvo-boot configures, and the private
// key a padded sample is signed with (beside the executable's build tree, else the build's).
std::filesystem::path DefaultPublicKey();
std::filesystem::path DefaultSigningKey();
// "<executable's folder>/data" when that folder is writable, else the engine's default
// ($XDG_DATA_HOME/korvo or ~/.local/share/korvo).
std::filesystem::path DefaultDataFolder();

}  // namespace korvo::bootapp
