#pragma once
// The bridge to the Android runtime: static calls by class name, method calls and field reads on
// objects, object creation, and the app's current activity.
//
// Off Android there is no runtime; the default bridge (NoActivityBridge) logs each call and
// returns null. Tests install a RecordingBridge (tests/support). Calls on a null object throw JavaException
// ("java.lang.NullPointerException") whatever the bridge, as the runtime would.

#include <memory>
#include <string>
#include <string_view>

#include "platform/android/JavaObject.h"

namespace android {

class Bridge {
 public:
  virtual ~Bridge() = default;

  // The bridge in use; never null.
  static Bridge& Current();
  // Installs `bridge` (null restores the NoActivityBridge).
  static void SetCurrent(std::shared_ptr<Bridge> bridge);

  // The app's current activity, or null when there is none.
  virtual JavaObject CurrentActivity() = 0;

  Value CallStatic(std::string_view className, std::string_view method, const Args& args = {}) {
    return DoCallStatic(className, method, args);
  }
  Value GetStatic(std::string_view className, std::string_view field) {
    return DoGetStatic(className, field);
  }
  Value Call(const JavaObject& object, std::string_view method, const Args& args = {});
  Value Get(const JavaObject& object, std::string_view field);
  // A new object of `className` built with `args`; null when it cannot be made.
  JavaObject New(std::string_view className, const Args& args = {}) {
    return DoNew(className, args);
  }

 protected:
  virtual Value DoCallStatic(std::string_view className, std::string_view method,
                             const Args& args) = 0;
  virtual Value DoGetStatic(std::string_view className, std::string_view field) = 0;
  virtual Value DoCall(const JavaObject& object, std::string_view method, const Args& args) = 0;
  virtual Value DoGet(const JavaObject& object, std::string_view field) = 0;
  virtual JavaObject DoNew(std::string_view className, const Args& args) = 0;
};

// No runtime, no activity: every call logs that and gives null.
class NoActivityBridge : public Bridge {
 public:
  JavaObject CurrentActivity() override;

 protected:
  Value DoCallStatic(std::string_view className, std::string_view method,
                     const Args& args) override;
  Value DoGetStatic(std::string_view className, std::string_view field) override;
  Value DoCall(const JavaObject& object, std::string_view method, const Args& args) override;
  Value DoGet(const JavaObject& object, std::string_view field) override;
  JavaObject DoNew(std::string_view className, const Args& args) override;
};

}  // namespace android
