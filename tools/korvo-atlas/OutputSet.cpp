/*
 * Replaces a folder of files as a unit, and tidies up after a run that was cut short.
 * WriteOutputSet fills a staging folder next to the target, copies over the foreign entries of the
 * old folder, and then swaps the two by rename. RemoveStaleOutput recognises staging and set-aside
 * folders purely by their names, so both functions have to build those names in the same way. It
 * is meant to run before WriteOutputSet.
 */
#include "tools/korvo-atlas/OutputSet.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace korvo::atlas {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStagingTag = ".korvo-atlas-";
constexpr const char* kAsideTag = "-aside";

// For "out/hud" this is ".hud.korvo-atlas-". The process id follows, and a set moved aside also
// ends in "-aside", so one prefix finds both kinds.
std::string StagingPrefix(const fs::path& folder) {
  return "." + folder.filename().string() + kStagingTag;
}

// The output folder without a trailing separator, so it has a file name and a parent.
fs::path Normal(const fs::path& folder) {
  // "out/hud/" becomes "out/hud". A bare "hud" still has an empty parent, which the callers
  // replace by "." where they need a real folder.
  fs::path p = folder.lexically_normal();
  if (!p.has_filename()) p = p.parent_path();
  return p;
}

// The entries of a folder; empty when it cannot be read (`ec` says why).
std::vector<fs::directory_entry> List(const fs::path& folder, std::error_code& ec) {
  // Collected up front so that callers can delete or rename entries while they loop. An error
  // halfway empties the list, so a partial one is not mistaken for the whole folder.
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(*it);
  if (ec) entries.clear();
  return entries;
}

// One test after close covers everything: a failed open or write leaves the stream in a failed
// state, and close reports data that could not be flushed.
bool WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    error = "cannot write " + path.string();
    return false;
  }
  return true;
}

}  // namespace

void RemoveStaleOutput(const fs::path& given) {
  const fs::path folder = Normal(given);
  const fs::path parent = folder.parent_path().empty() ? fs::path(".") : folder.parent_path();
  const std::string prefix = StagingPrefix(folder);
  std::error_code ec;
  std::vector<fs::path> stale;
  for (const fs::directory_entry& e : List(parent, ec)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with(prefix) && e.is_directory(ec)) stale.push_back(e.path());
  }
  // Killed between the two renames of the fallback switch: the old set is whole, put it back.
  if (!fs::exists(folder, ec)) {
    // Has to come before the removal below, which would delete the set. Only an "-aside" folder is
    // put back, as a plain staging folder may be half written.
    for (const fs::path& p : stale) {
      if (p.filename().string().ends_with(kAsideTag)) {
        fs::rename(p, folder, ec);
        if (!ec) break;
      }
    }
  }
  for (const fs::path& p : stale) fs::remove_all(p, ec);

  // Listed after the old set may have been put back, so its temporaries go too.
  std::vector<fs::path> temporaries;
  for (const fs::directory_entry& e : List(folder, ec)) {
    const std::string name = e.path().filename().string();
    if ((name.ends_with(".tmp") || name.ends_with(".part")) && e.is_regular_file(ec))
      temporaries.push_back(e.path());
  }
  for (const fs::path& p : temporaries) fs::remove(p, ec);
}

bool WriteOutputSet(const fs::path& given, const std::vector<OutputFile>& files,
                    std::string& error) {
  const fs::path folder = Normal(given);
  std::error_code ec;
  const bool replacing = fs::exists(folder, ec);
  if (replacing && !fs::is_directory(folder, ec)) {
    error = folder.string() + " is not a folder";
    return false;
  }
  fs::create_directories(folder.parent_path().empty() ? "." : folder.parent_path(), ec);
  const fs::path staging =
      folder.parent_path() / (StagingPrefix(folder) + std::to_string(::getpid()));
  // An earlier process with the same id may have left this folder; the new set must start from an
  // empty one.
  fs::remove_all(staging, ec);
  if (!fs::create_directory(staging, ec)) {
    error = "cannot create " + staging.string() + ": " + ec.message();
    return false;
  }
  // Takes the message by value: the text, often built from ec, is complete before remove_all
  // overwrites ec.
  auto fail = [&](std::string e) {
    fs::remove_all(staging, ec);
    error = std::move(e);
    return false;
  };

  for (const OutputFile& f : files)
    if (!WriteFile(staging / f.name, f.bytes, error)) return fail(error);
  // Entries are copied and not moved, so the old folder stays intact if a later step fails. Names
  // that belong to the new set are skipped, or the old files would collide with the ones just
  // written.
  if (replacing) {
    const std::vector<fs::directory_entry> old = List(folder, ec);
    if (ec) return fail("cannot read " + folder.string() + ": " + ec.message());
    for (const fs::directory_entry& e : old) {
      const std::string name = e.path().filename().string();
      const bool ours = std::any_of(files.begin(), files.end(),
                                    [&](const OutputFile& f) { return f.name == name; });
      const bool temporary = name.ends_with(".tmp") || name.ends_with(".part");
      if (ours || temporary) continue;
      fs::copy(e.path(), staging / name, fs::copy_options::recursive, ec);
      if (ec) return fail("cannot carry over " + e.path().string() + ": " + ec.message());
    }
  }

  if (!replacing) {
    fs::rename(staging, folder, ec);
    if (ec) return fail("cannot move " + staging.string() + " to " + folder.string());
    return true;
  }
  // One step where the file system can swap two folders; the old set then sits at the staging
  // name and goes.
  if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) == 0) {
    fs::remove_all(staging, ec);
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
    return fail("cannot switch " + staging.string() + " in: " + std::strerror(errno));
  // Else two renames; a kill between them leaves the old set aside, which the next run puts back.
  fs::path aside = staging;
  // Keeps the staging prefix, so RemoveStaleOutput finds this folder after a kill.
  aside += kAsideTag;
  fs::rename(folder, aside, ec);
  if (ec) return fail("cannot move " + folder.string() + " aside: " + ec.message());
  fs::rename(staging, folder, ec);
  // The new set did not get in, so the old one is moved back under its name before fail clears the
  // staging folder.
  if (ec) {
    std::error_code back;
    fs::rename(aside, folder, back);
    return fail("cannot move " + staging.string() + " to " + folder.string());
  }
  // The old set is deleted only now that the new one is in place.
  fs::remove_all(aside, ec);
  return true;
}

}  // namespace korvo::atlas
