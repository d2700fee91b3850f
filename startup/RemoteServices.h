#pragma once
// Download addresses: a package file's name behind the CDN base URL, joined with "/" as given
// (no trimming, so a base ending in "/" gives a double slash).

#include <string>

#include "platform/assets/Parameters.h"

namespace korvo {

class RemoteServices : public assets::IRemoteServices {
 public:
  RemoteServices(std::string defaultHostServer, std::string fallbackHostServer);

  std::string GetRemoteMainURL(const std::string& fileName) override;
  std::string GetRemoteFallbackURL(const std::string& fileName) override;

 private:
  std::string _defaultHostServer;
  std::string _fallbackHostServer;
};

}  // namespace korvo
