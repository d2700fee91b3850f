/*
 * Keeps the application's settings in an AppState that belongs to the current engine context, and
 * starts the desktop's URL opener. Nearly all the static methods read or write one field through
 * State(), so switching the context switches the whole set of values. The two folder paths are
 * worked out on first use unless they were set before. Setters store values without checking them,
 * and some getters return references into the state, which a later setter changes.
 */
#include "platform/engine/Application.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/engine/Console.h"
#include "platform/engine/Context.h"

extern char** environ;

namespace engine {
namespace detail {

struct AppState {
  std::string version = "1.0.0";
  std::optional<std::filesystem::path> persistentPath;
  bool persistentCreated = false;
  std::optional<std::filesystem::path> streamingPath;
  Platform platform = Platform::LinuxPlayer;
  NetworkReachability reachability = NetworkReachability::ViaLocalAreaNetwork;
  bool quitting = false;
  Application::Spawner spawner;
  int sleepTimeout = SleepTimeout::SystemSetting;
  int targetFrameRate = 60;
  int qualityLevel = 2;
  int displaySystemHeight = 0;
  ScreenOrientation orientation = ScreenOrientation::Portrait;
};

// AppState is defined in this .cpp, so code that knows it by name alone obtains one here.
Owned<AppState> NewAppState() {
  return MakeOwned(new AppState);
}

}  // namespace detail

namespace {

detail::AppState& State() {
  return Context::Current().application();
}

std::filesystem::path DefaultPersistentPath() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored and the search moves on to HOME. With neither usable, the
  // data goes under the temporary folder.
  if (xdg != nullptr && xdg[0] == '/') return std::filesystem::path(xdg) / "korvo";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') {
    return std::filesystem::path(home) / ".local" / "share" / "korvo";
  }
  return std::filesystem::temp_directory_path() / "korvo";
}

std::filesystem::path DefaultStreamingPath() {
  std::error_code ec;
  // On Linux this link names the running executable, so the result does not depend on the working
  // directory. That directory is used only when the link cannot be read.
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

// Starts the program without a shell; a detached waiter reaps it, so no zombie is left.
bool SpawnDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // These pointers refer to the strings in `argv`, which must stay unchanged until the spawn call
  // returns. The null added below ends the list, as the exec family of calls requires.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp returns the error number itself rather than -1, so anything but 0 is a failure.
  // The child gets this process's environment. Success means that the program was started, not
  // that it did its work.
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  std::thread([pid] {
    // A signal can interrupt the wait, which is then repeated; any other result ends the thread.
    // The thread captures only the pid, by value, so it may outlive this call.
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace

const char* PlatformName(Platform platform) {
  switch (platform) {
    case Platform::LinuxPlayer:
      return "LinuxPlayer";
    case Platform::LinuxEditor:
      return "LinuxEditor";
    case Platform::WindowsPlayer:
      return "WindowsPlayer";
    case Platform::WindowsEditor:
      return "WindowsEditor";
    case Platform::OSXPlayer:
      return "OSXPlayer";
    case Platform::OSXEditor:
      return "OSXEditor";
    case Platform::Android:
      return "Android";
    case Platform::IPhone:
      return "IPhone";
    case Platform::WebPlayer:
      return "WebPlayer";
  }
  // Reached only by a value that is none of the enumerators, such as one made by a cast.
  return "?";
}

const std::string& Application::version() {
  return State().version;
}
void Application::SetVersion(std::string version) {
  State().version = std::move(version);
}

const std::filesystem::path& Application::persistentDataPath() {
  auto& s = State();
  if (!s.persistentPath) s.persistentPath = DefaultPersistentPath();
  // The flag is set only on success, so after a failure each call tries again and logs again. The
  // path is returned either way, and callers cannot assume that the folder exists.
  if (!s.persistentCreated) {
    std::error_code ec;
    std::filesystem::create_directories(*s.persistentPath, ec);
    if (ec) {
      Console::Error("cannot create the data folder " + s.persistentPath->string() + ": " +
                     ec.message());
    } else {
      s.persistentCreated = true;
    }
  }
  return *s.persistentPath;
}

void Application::SetPersistentDataPath(std::filesystem::path path) {
  auto& s = State();
  s.persistentPath = std::move(path);
  // The new folder has not been created yet, so the next persistentDataPath() has to do it.
  s.persistentCreated = false;
}

const std::filesystem::path& Application::streamingAssetsPath() {
  auto& s = State();
  if (!s.streamingPath) s.streamingPath = DefaultStreamingPath();
  return *s.streamingPath;
}

void Application::SetStreamingAssetsPath(std::filesystem::path path) {
  State().streamingPath = std::move(path);
}

Platform Application::platform() {
  return State().platform;
}
void Application::SetPlatform(Platform platform) {
  State().platform = platform;
}

// Answers from the platform value that was set, not from the system the program was built for.
bool Application::isMobilePlatform() {
  return State().platform == Platform::Android || State().platform == Platform::IPhone;
}

bool Application::isEditor() {
  switch (State().platform) {
    case Platform::LinuxEditor:
    case Platform::WindowsEditor:
    case Platform::OSXEditor:
      return true;
    default:
      return false;
  }
}

NetworkReachability Application::internetReachability() {
  return State().reachability;
}
void Application::SetInternetReachability(NetworkReachability reachability) {
  State().reachability = reachability;
}

// Only raises a flag that IsQuitting reports; nothing is stopped here, and no method of this class
// lowers it again.
void Application::Quit() {
  State().quitting = true;
}
bool Application::IsQuitting() {
  return State().quitting;
}

void Application::OpenURL(std::string_view url) {
  // The length 3 is given explicitly because the set begins with a NUL, which would otherwise end
  // it at once. A NUL inside the URL would cut the argument short when it is passed on as a C
  // string.
  if (url.empty() || url.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos) {
    Console::Warning("OpenURL: refused an empty or multi-line URL");
    return;
  }
  std::vector<std::string> argv{"xdg-open", std::string(url)};
  auto& s = State();
  // A spawner that was set replaces the real process start entirely, and its return value decides
  // whether the failure is logged.
  bool started = s.spawner ? s.spawner(argv) : SpawnDetached(argv);
  if (!started) Console::Log("OpenURL: no URL opener available for " + std::string(url));
}

void Application::SetSpawner(Spawner spawner) {
  State().spawner = std::move(spawner);
}

int Application::sleepTimeout() {
  return State().sleepTimeout;
}
void Application::SetSleepTimeout(int value) {
  State().sleepTimeout = value;
}

int Application::targetFrameRate() {
  return State().targetFrameRate;
}
void Application::SetTargetFrameRate(int fps) {
  State().targetFrameRate = fps;
}

int Application::GetQualityLevel() {
  return State().qualityLevel;
}
void Application::SetQualityLevel(int level) {
  State().qualityLevel = level;
}

int Application::displaySystemHeight() {
  return State().displaySystemHeight;
}
void Application::SetDisplaySystemHeight(int pixels) {
  State().displaySystemHeight = pixels;
}

ScreenOrientation Application::screenOrientation() {
  return State().orientation;
}
void Application::SetScreenOrientation(ScreenOrientation orientation) {
  State().orientation = orientation;
}

}  // namespace engine
