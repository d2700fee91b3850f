/*
 * Turns the command line into a BootOptions value and finds the default folders and key files a
 * run falls back on. Parsing stops at the first bad argument and reports it in ParseResult::error;
 * conflicts between options are checked after the whole list is read, so their order on the
 * command line does not matter. A path left empty means "not given", and RunBoot then calls the
 * matching default function. The content and key defaults are looked for beside the running
 * executable first, then at paths compiled in through KORVO_BOOT_ macros.
 */
#include "apps/korvo-boot/BootOptions.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "apps/korvo-boot/SamplePackage.h"

namespace korvo::bootapp {

namespace fs = std::filesystem;

namespace {

// The whole text has to be a number: "2.5" gives 2.5, while "5s" stops strtod at the 's' and gives
// nothing. Zero, negative numbers, "inf" and "nan" are refused as well, so a 0 default such as
// loginSeconds can be kept by leaving the option out but not by passing 0.
std::optional<double> ParseSeconds(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  // strtod reports overflow ("1e999") through errno and does not clear it on success, so a value
  // left by an earlier call would make a good number look bad.
  errno = 0;
  double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v) || v <= 0)
    return std::nullopt;
  return v;
}

// "540x960": two whole numbers of 16 to 4096 around an 'x'.
bool ParseFrameSize(const std::string& text, int& width, int& height) {
  // The split is at the first 'x'. In "540x960x2" the second part is therefore "960x2", which the
  // number check refuses.
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  auto number = [](const std::string& part, int& out) {
    // Four characters at most, all digits, means std::stoi below can neither overflow nor throw.
    // Leading zeros pass: "0540" is 540.
    if (part.empty() || part.size() > 4) return false;
    for (char c : part)
      if (c < '0' || c > '9') return false;
    out = std::stoi(part);
    return out >= 16 && out <= 4096;
  };
  // Both numbers go into locals first, so a good width with a bad height leaves the caller's
  // values as they were.
  int w = 0, h = 0;
  if (!number(text.substr(0, x), w) || !number(text.substr(x + 1), h)) return false;
  width = w;
  height = h;
  return true;
}

// /proc/self/exe links to the running binary, so the result depends neither on the working
// directory nor on how the program was called. If the link cannot be read the path is empty, which
// DefaultDataFolder tests for.
fs::path ExecutableFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
}

}  // namespace

// KORVO_BOOT_APP_VERSION is joined to its neighbours at compile time, so it has to be a string
// literal. The other defaults (120, 20, 1080x1920) are typed into the text and must be changed
// together with the initialisers in BootOptions.
std::string UsageText() {
  return "usage: korvo-boot [options]\n"
         "Boots the app through the whole start-up: version record, app-version check, package\n"
         "update, logic loading, login scene. Without --server the sample package is served\n"
         "from a local server on a loopback port.\n"
         "\n"
         "  --server URL          version-service endpoint (no local server is started)\n"
         "  --data DIR            persistent data folder (settings and package cache)\n"
         "  --answer ok|no        answer to every dialog (default: ask on a terminal, else ok)\n"
         "  --timeout S           give up after S seconds (default 120)\n"
         "  --stall-timeout S     fail a download that receives nothing for S seconds (default "
         "20)\n"
         "  --login-seconds S     keep the login scene running for S seconds before the exit\n"
         "                        (its music and click play meanwhile; default: exit at once)\n"
         "  --platform android|linux   platform the app runs as (default linux)\n"
         "  --network lan|carrier      network the device is on (default lan)\n"
         "  --app-version V       version of the installed app (default " KORVO_BOOT_APP_VERSION
         ")\n"
         "  --server-version V    newest app version the local server announces "
         "(default " KORVO_BOOT_APP_VERSION
         "); a newer one than the app's is offered as an app package\n"
         "  --builtin DIR         the app's built-in folder\n"
         "  --package DIR         package folder the local server serves as its CDN\n"
         "  --sample-extra SIZE   serve the sample package with a file of SIZE (4M, 512K) more,\n"
         "                        built into the data folder (a large download asks first\n"
         "                        off the local network)\n"
         "  --frames DIR          draw the boot screen and write it to DIR as frame-NNNN.png\n"
         "                        whenever its texts or bar change\n"
         "  --sdk debug|publisher the boot scene's SDK facade as authored (debug, the default)\n"
         "                        or the publisher's, started against the scripted SDK\n"
         "  --sdk-script FILE     what the publisher SDK answers, and game steps to run on the\n"
         "                        facade once the login scene runs (default: the data\n"
         "                        folder's sdk-script.json); calls go to DATA/sdk-events.jsonl\n"
         "  --analytics-url URL   analytics on, posting to this receiver\n"
         "  --frames-size WxH     size of those frames in pixels (default 1080x1920)\n"
         "  --no-signature        accept manifests without the publisher's signature\n"
         "                        (local development; default: the sample key must sign them)\n"
         "  --agreement           show the user-agreement panel at start\n"
         "  --verbose             engine log lines on stderr\n"
         "  --help                this text\n"
         "\n"
         "Exit status: 0 once the login scene runs, 1 when the boot fails (the failure text is\n"
         "printed), 2 for bad options, 3 when the app package must be updated first (after the\n"
         "in-app installer has fetched it). The last line, \"korvo-boot: boot state: ...\",\n"
         "says how the boot flow ended (and why, when it failed).\n";
}

// Expects the arguments without the program name, since args[0] is already read as an option. A
// repeated option overwrites the earlier value. After an error the options hold whatever was
// parsed up to that point, so callers check the error first. --help does not end the loop, and a
// bad argument after it still sets the error.
ParseResult ParseBootOptions(const std::vector<std::string>& args) {
  ParseResult r;
  BootOptions& o = r.options;
  for (size_t i = 0; i < args.size(); ++i) {
    // Stays bound to the option's own element when value() moves i on, so messages built
    // afterwards still name the option and not its value.
    const std::string& arg = args[i];
    // Moves i onto the value, and the loop's ++i then steps to the next option. The next argument
    // is taken as it stands, even when it begins with dashes.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    auto missing = [&] {
      r.error = arg + " needs a value";
      return r;
    };
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--verbose") {
      o.verbose = true;
    } else if (arg == "--agreement") {
      o.agreement = true;
    } else if (arg == "--no-signature") {
      o.noSignature = true;
    } else if (arg == "--server") {
      auto v = value();
      if (!v) return missing();
      // rfind with position 0 can match only at the start, which makes this a prefix test. It is
      // case-sensitive, and an empty value fails it too.
      if (v->rfind("http://", 0) != 0 && v->rfind("https://", 0) != 0) {
        r.error = "--server takes an http:// or https:// URL, not \"" + *v + "\"";
        return r;
      }
      o.server = *v;
    } else if (arg == "--data" || arg == "--builtin" || arg == "--package" || arg == "--frames") {
      auto v = value();
      if (!v) return missing();
      // An empty path in BootOptions stands for "not given", so accepting one here would silently
      // select the default folder.
      if (v->empty()) {
        r.error = arg + " needs a folder";
        return r;
      }
      (arg == "--data"      ? o.data
       : arg == "--builtin" ? o.builtin
       : arg == "--frames"  ? o.frames
                            : o.package) = *v;
    } else if (arg == "--sdk") {
      auto v = value();
      if (!v) return missing();
      if (*v == "debug") {
        o.sdk = SdkVariant::AsAuthored;
      } else if (*v == "publisher") {
        o.sdk = SdkVariant::Publisher;
      } else {
        r.error = "--sdk takes debug or publisher, not \"" + *v + "\"";
        return r;
      }
    } else if (arg == "--sdk-script") {
      auto v = value();
      if (!v) return missing();
      if (v->empty()) {
        r.error = "--sdk-script needs a file";
        return r;
      }
      o.sdkScript = *v;
    } else if (arg == "--analytics-url") {
      auto v = value();
      if (!v) return missing();
      if (v->rfind("http://", 0) != 0 && v->rfind("https://", 0) != 0) {
        r.error = "--analytics-url takes an http:// or https:// URL, not \"" + *v + "\"";
        return r;
      }
      o.analyticsUrl = *v;
    } else if (arg == "--answer") {
      auto v = value();
      if (!v) return missing();
      if (*v == "ok") {
        o.answer = Answer::Ok;
      } else if (*v == "no") {
        o.answer = Answer::No;
      } else {
        r.error = "--answer takes ok or no, not \"" + *v + "\"";
        return r;
      }
    } else if (arg == "--timeout") {
      auto v = value();
      if (!v) return missing();
      auto s = ParseSeconds(*v);
      if (!s) {
        r.error = "--timeout takes a positive number of seconds, not \"" + *v + "\"";
        return r;
      }
      // RunBoot leaves out the time spent at an interactive prompt: with 120 here and 30 s spent
      // answering dialogs, the run times out about 150 s after it started.
      o.timeoutSeconds = *s;
    } else if (arg == "--stall-timeout") {
      auto v = value();
      if (!v) return missing();
      auto s = ParseSeconds(*v);
      if (!s) {
        r.error = "--stall-timeout takes a positive number of seconds, not \"" + *v + "\"";
        return r;
      }
      // RunBoot caps this at 86400 s before converting it to milliseconds, so a larger value acts
      // as one day.
      o.stallTimeoutSeconds = *s;
    } else if (arg == "--login-seconds") {
      auto v = value();
      if (!v) return missing();
      auto s = ParseSeconds(*v);
      if (!s) {
        r.error = "--login-seconds takes a positive number of seconds, not \"" + *v + "\"";
        return r;
      }
      o.loginSeconds = *s;
    } else if (arg == "--platform") {
      auto v = value();
      if (!v) return missing();
      if (*v == "android") {
        o.platform = engine::Platform::Android;
      } else if (*v == "linux") {
        o.platform = engine::Platform::LinuxPlayer;
      } else {
        r.error = "--platform takes android or linux, not \"" + *v + "\"";
        return r;
      }
    } else if (arg == "--network") {
      auto v = value();
      if (!v) return missing();
      if (*v == "lan") {
        o.network = engine::NetworkReachability::ViaLocalAreaNetwork;
      } else if (*v == "carrier") {
        o.network = engine::NetworkReachability::ViaCarrierDataNetwork;
      } else {
        r.error = "--network takes lan or carrier, not \"" + *v + "\"";
        return r;
      }
    } else if (arg == "--app-version" || arg == "--server-version") {
      // The version text is not checked here. An empty --server-version counts as not given, and
      // RunBoot then announces KORVO_BOOT_APP_VERSION, whatever --app-version says.
      auto v = value();
      if (!v) return missing();
      (arg == "--app-version" ? o.appVersion : o.serverVersion) = *v;
    } else if (arg == "--frames-size") {
      auto v = value();
      if (!v) return missing();
      if (!ParseFrameSize(*v, o.framesWidth, o.framesHeight)) {
        r.error = "--frames-size takes WIDTHxHEIGHT, each 16 to 4096 pixels, not \"" + *v + "\"";
        return r;
      }
    } else if (arg == "--sample-extra") {
      auto v = value();
      if (!v) return missing();
      std::optional<uint64_t> bytes = ParseByteSize(*v);
      if (!bytes) {
        r.error = "--sample-extra takes a size up to 1024M (4M, 512K, 1000), not \"" + *v + "\"";
        return r;
      }
      o.sampleExtraBytes = *bytes;
    } else {
      r.error = "unknown option \"" + arg + "\"";
      return r;
    }
  }
  // With --server no local server is started, so these two settings would have no effect; they are
  // refused rather than ignored.
  if (!o.server.empty() && (!o.package.empty() || !o.serverVersion.empty())) {
    r.error = "--package and --server-version configure the local server; not with --server";
    return r;
  }
  // RunBoot replaces the package folder with the padded sample, so a folder given with --package
  // would be dropped.
  if (o.sampleExtraBytes > 0 && (!o.server.empty() || !o.package.empty())) {
    r.error = "--sample-extra pads the sample package; not with --server or --package";
    return r;
  }
  return r;
}

// Looks for the Resources subfolder, so a builtin folder without it is passed over for the
// compiled-in path. The error_code overload turns a failed lookup into false instead of an
// exception.
fs::path DefaultBuiltinFolder() {
  fs::path beside = ExecutableFolder() / "../../content/builtin";
  std::error_code ec;
  if (fs::is_directory(beside / "Resources", ec)) return fs::weakly_canonical(beside, ec);
  return KORVO_BOOT_BUILTIN_DIR;
}

// Here the folder itself is enough. The compiled-in fallback is returned untested; RunBoot checks
// that the package folder exists before it starts the local server.
fs::path DefaultPackageFolder() {
  fs::path beside = ExecutableFolder() / "../../content/package";
  std::error_code ec;
  if (fs::is_directory(beside, ec)) return fs::weakly_canonical(beside, ec);
  return KORVO_BOOT_PACKAGE_DIR;
}

namespace {

// Each key is looked up on its own, and the fallback path is returned without a check that the
// file is there.
fs::path SampleKeyFile(const char* name) {
  fs::path beside = ExecutableFolder() / "../../content/sample-key" / name;
  std::error_code ec;
  if (fs::is_regular_file(beside, ec)) return fs::weakly_canonical(beside, ec);
  return fs::path(KORVO_BOOT_SAMPLE_KEY_DIR) / name;
}

}  // namespace

// RunBoot hands this path to the Updater as manifestPublicKey before the update starts, unless
// --no-signature was given.
fs::path DefaultPublicKey() {
  return SampleKeyFile(KORVO_BOOT_PUBLIC_KEY_NAME);
}

// Passed to BuildPaddedSample, and has to be the partner of DefaultPublicKey for the padded
// package's manifests to be accepted.
fs::path DefaultSigningKey() {
  return SampleKeyFile(KORVO_BOOT_PRIVATE_KEY_NAME);
}

// Tests write permission on the executable's folder, not on "data", which need not exist yet
// because RunBoot creates it. RunBoot calls this before it sets the persistent path, so the
// fallback does not depend on that setting.
fs::path DefaultDataFolder() {
  fs::path exeDir = ExecutableFolder();
  if (!exeDir.empty() && ::access(exeDir.c_str(), W_OK) == 0) return exeDir / "data";
  return engine::Application::persistentDataPath();
}

}  // namespace korvo::bootapp
