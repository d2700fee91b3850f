#pragma once
// The publisher SDK's account, real-name and feedback parts. Their outcome handlers are
// class-wide (one set per engine context, replaced by the next assignment); the outcomes come
// on a later frame, as the script in use says (SdkScript.h). Before the SDK has started, a
// login request fails and the feedback window does not open (code kNotStarted). Main thread.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/sdk/OMAccountTypes.h"
#include "platform/sdk/OMSdkTypes.h"

namespace sdk {

// The code of every answer the SDK gives before its start succeeded.
inline constexpr int32_t kNotStarted = -1;
inline constexpr const char* kNotStartedMessage = "OMSDK is not initialized";

class OMAbsAccount {
 public:
  static constexpr const char* kName = "OMAbsAccount";

  struct Handlers {
    std::function<void(const OMUserInfo&, OMLoginInvokeMode)> loginSuccess;
    std::function<void(int32_t, const std::string&, OMLoginInvokeMode)> loginFail;
    std::function<void()> loginBoxShown;
  };
  // The class-wide handlers of this context.
  static Handlers& Global();

  virtual ~OMAbsAccount() = default;
  virtual void NormalLogin() = 0;
  virtual void SwitchAccount() = 0;
};

class OMAndroidAccount : public OMAbsAccount {
 public:
  static constexpr const char* kName = "OMAndroidAccount";
  void NormalLogin() override;
  void SwitchAccount() override;
};

class OMAbsRealName {
 public:
  static constexpr const char* kName = "OMAbsRealName";

  // The reward record of a real-name success (the bridge does not read it).
  struct Reward {
    std::string name;
    int32_t amount = 0;
  };
  struct Handlers {
    std::function<void()> antiAddiction;
    std::function<void(bool, const Reward&)> realNameSuccess;
    std::function<void(int32_t, const std::string&)> realNameFail;
  };
  static Handlers& Global();
};

class OMAbsFeedback {
 public:
  static constexpr const char* kName = "OMAbsFeedback";

  struct Handlers {
    std::function<void()> opened;
    std::function<void(int32_t, const std::string&)> openFail;
    std::function<void(bool)> closed;
  };
  static Handlers& Global();
};

class OMFeedbackService {
 public:
  static constexpr const char* kName = "OMFeedbackService";
  void OpenUserFeedback();
};

class OMSDKAccount {
 public:
  static OMFeedbackService& GetFeedbackService();
};

}  // namespace sdk
