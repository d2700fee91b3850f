#pragma once
// The SDK facade's records: the device and SDK ids of this installation, and the selection of
// the version-service endpoint.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvo {

// Device and SDK ids of this installation, as the SDK facade knows them.
class GameSdkInfo {
 public:
  bool IsAdult = false;
  std::string DeviceID;  // set when the facade is created
  std::string InstallID;
  std::string KaID;
  std::string UserUniqueID;
};

// Selection of the version-service endpoint.
enum class enServerTypeUrl : int32_t {
  None = 0,
  Develop = 1,
  GM = 2,
  BateAndroid = 3,
  BateIos = 4,
  BetaOneSdk = 5,
  OBAndroid = 11,
  OBIos = 12,
  OBOneSdk = 13,
  TestIos = 101,
};

// The endpoint a value names, on the game maker's web server (`makerHost`) or the publisher's
// server (`publisherHost`); nullopt for None and for values without an endpoint, which mean the
// configured URL.
inline std::optional<std::string> ServerTypeEndpoint(enServerTypeUrl type,
                                                     std::string_view makerHost,
                                                     std::string_view publisherHost) {
  const std::string maker = "http://" + std::string(makerHost);
  const std::string publisher = "https://" + std::string(publisherHost);
  switch (type) {
    case enServerTypeUrl::Develop:
      return maker + "/tolvane/dld.php";
    case enServerTypeUrl::GM:
      return maker + "/tolvane/dld_gm.php";
    case enServerTypeUrl::BateAndroid:
      return publisher + ":1021/beta5.php";
    case enServerTypeUrl::BateIos:
      return publisher + ":1021/beta5_ios.php";
    case enServerTypeUrl::BetaOneSdk:
      return publisher + ":1023/beta5.php";
    case enServerTypeUrl::OBAndroid:
      return publisher + ":1021/ob.php";
    case enServerTypeUrl::OBIos:
      return publisher + ":1021/ob_ios.php";
    case enServerTypeUrl::OBOneSdk:
      return publisher + ":1023/ob.php";
    case enServerTypeUrl::TestIos:
      return maker + "/tolvane/audit_ios.php";
    case enServerTypeUrl::None:
      break;
  }
  return std::nullopt;
}

}  // namespace korvo
