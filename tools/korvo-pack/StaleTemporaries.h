#pragma once
// A run that is killed can leave "<file>.tmp" behind in a folder it writes (the package itself
// stays whole: a file appears only by its rename). The next run removes them before it writes.

#include <filesystem>

#include "tools/korvo-pack/Packer.h"

namespace korvo::pack {

// Removes the "*.tmp" files directly in the folders the options write to: the output folder,
// the package's built-in folder and the built-in list's folder. Subfolders and every other file
// are left alone. Returns how many were removed.
int RemoveStaleTemporaries(const PackOptions& options);

}  // namespace korvo::pack
