#pragma once
// Raised by asset-system calls that cannot produce their result object at all (e.g. an unpacker
// for a package that has no manifest); operations report ordinary failures through their status.

#include <stdexcept>
#include <string>

namespace assets {

class AssetError : public std::runtime_error {
 public:
  explicit AssetError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace assets
