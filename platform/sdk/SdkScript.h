#pragma once
// What the publisher SDK stand-in answers, and after how many frames: a JSON script, taken from
// "sdk-script.json" in the persistent data folder when the host gives none. Every section and
// member is optional; what is left out answers with success after one frame.
//
//   {
//     "init":  {"frames": 2, "result": "ok", "DeviceID": "d1", "InstallID": "i1",
//               "KaID": "k1", "UserUniqueID": "u1"}
//            | {"frames": 2, "result": "fail", "code": 1001, "message": "..."},
//     "login": [          // one per NormalLogin / SwitchAccount, in call order; the last repeats
//       {"frames": 1, "box": true, "result": "ok", "mode": 2,
//        "user": {"OpenID": "o1", "Token": "t", "LoginType": 4, "NickName": "n", "Avatar": "",
//                 "IsLogin": true, "Mobile": "", "IsRealNameVerified": true, "IsAdult": true}},
//       {"result": "fail", "code": 7, "message": "cancelled"}     // mode: 1 login, 3 switch
//     ],
//     "realName": [       // the SDK's decisions: all "init" ones after the start succeeded,
//                         // the "login" ones one per successful login
//       {"on": "login", "frames": 1, "result": "adult" | "minor" | "fail" | "stop",
//        "code": 3, "message": "..."}
//     ],
//     "ads": [            // one per LoadRewardAd, in call order; the last repeats
//       {"frames": 1, "load": "ok", "cacheFrames": 1, "show": "ok" | "skip" | "videoError" |
//        "fail", "showFrames": 1, "verify": true, "click": false, "code": 0, "message": ""}
//       | {"load": "fail", "code": 40001, "message": "no fill"}
//     ],
//     "feedback": {"frames": 1, "result": "ok", "closeFrames": 1, "success": true}
//               | {"result": "fail", "code": 2, "message": "..."},
//     "game": [...]       // not read here: steps a host program runs on the facade
//   }
//
// A script that does not parse is refused whole with a reason; nothing of it is used.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/Result.h"
#include "platform/sdk/OMAccountTypes.h"
#include "platform/sdk/OMSdkTypes.h"

namespace sdk {

struct ScriptInit {
  int frames = 1;
  bool ok = true;
  OMInitSuccessInfo info{"om-device-0001", "om-install-0001", "om-ka-0001", "om-user-0001"};
  int32_t code = 0;
  std::string message;
};

struct ScriptLogin {
  int frames = 1;
  bool box = false;  // the login box shows first
  bool ok = true;
  std::optional<int32_t> mode;  // unset: the mode of the request
  OMUserInfo user{
      "om-token-0001", "om-open-0001", OMLoginType::Visitor, "player", "", true, "", true, true};
  int32_t code = 0;
  std::string message;
};

enum class RealNameResult { Adult, Minor, Fail, Stop };

struct ScriptRealName {
  bool onInit = false;  // false: after a login
  int frames = 1;
  RealNameResult result = RealNameResult::Adult;
  int32_t code = 0;
  std::string message;
};

enum class AdShow { Ok, Skip, VideoError, Fail };

struct ScriptAd {
  int frames = 1;
  bool loadOk = true;
  int cacheFrames = 1;
  AdShow show = AdShow::Ok;
  int showFrames = 1;
  bool verify = true;
  bool click = false;
  int32_t code = 0;
  std::string message;
};

struct ScriptFeedback {
  int frames = 1;
  bool ok = true;
  int closeFrames = 1;
  bool success = true;
  int32_t code = 0;
  std::string message;
};

struct Script {
  ScriptInit init;
  std::vector<ScriptLogin> login;
  std::vector<ScriptRealName> realName;
  std::vector<ScriptAd> ads;
  ScriptFeedback feedback;
  nlohmann::ordered_json game = nlohmann::ordered_json::array();

  static engine::Result<Script> Parse(const nlohmann::ordered_json& doc);
  static engine::Result<Script> ParseText(const std::string& text);
  static engine::Result<Script> Load(const std::filesystem::path& file);
};

class SdkScript {
 public:
  static constexpr const char* kDefaultFileName = "sdk-script.json";

  // The host's script, used from now on in place of the file's.
  static void Use(Script script);
  // The script in use: the host's, else the persistent data folder's file (read once; a file
  // that does not parse is reported on the console and the defaults are used), else defaults.
  static const Script& Current();
};

}  // namespace sdk
