#pragma once
// The atlas's files (texture, alpha texture, atlas file) belong together: a reader that sees the
// new texture with the old atlas file draws the wrong sprites. So the set is written into a fresh
// folder beside the output folder and switched in with one rename: a reader, or a run killed at
// any point, sees the old set or the new one, each whole, under the same file names.
//
// Staging folders are ".<output folder name>.korvo-atlas-<pid>" beside the output folder.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korvo::atlas {

struct OutputFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

// Removes what an interrupted run left: staging folders beside `folder` and "*.tmp" / "*.part"
// files in it (the temporaries of earlier versions of this tool). A set that a killed run had
// moved aside, with `folder` gone, is moved back first.
void RemoveStaleOutput(const std::filesystem::path& folder);

// Writes the files into `folder`, replacing it as one step. Entries of the old folder that are
// not part of the set are carried over, so the switch loses nothing else kept there. On failure
// `folder` is as it was and no staging folder is left.
bool WriteOutputSet(const std::filesystem::path& folder, const std::vector<OutputFile>& files,
                    std::string& error);

}  // namespace korvo::atlas
