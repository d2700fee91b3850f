#pragma once
// A bridge for tests: records every call and answers from scripted rules.
//
// A rule matches a member name (method or field; "<init>" for object creation) and optionally
// one target object or one class. The rule for the exact object wins over the one for its
// class, which wins over the one for any target; among equals the latest added wins. Without a
// rule a call returns null and New makes a fresh object of the class.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/android/Bridge.h"

namespace android {

struct CallRecord {
  enum class Kind { CallStatic, GetStatic, Call, Get, New };
  Kind kind;
  std::string className;  // the static class, the created class, or the target's class
  JavaObject target;      // null for static calls and creation
  std::string member;     // method or field; "<init>" for creation
  Args args;
};

class RecordingBridge : public Bridge {
 public:
  using Handler = std::function<Value(const CallRecord&)>;

  static constexpr const char* kInit = "<init>";

  // A new object of `className`, as the runtime would hand one out.
  JavaObject MakeObject(std::string className);
  void SetActivity(JavaObject activity) { activity_ = std::move(activity); }
  JavaObject CurrentActivity() override { return activity_; }

  void Return(std::string member, Value value);
  void Return(const JavaObject& target, std::string member, Value value);
  void ReturnForClass(std::string className, std::string member, Value value);
  void Throw(std::string member, std::string javaClass, std::string message);
  void Throw(const JavaObject& target, std::string member, std::string javaClass,
             std::string message);
  void Handle(std::string member, Handler handler);

  const std::vector<CallRecord>& Calls() const { return calls_; }
  std::vector<CallRecord> CallsTo(std::string_view member) const;
  void ClearCalls() { calls_.clear(); }

 protected:
  Value DoCallStatic(std::string_view className, std::string_view method,
                     const Args& args) override;
  Value DoGetStatic(std::string_view className, std::string_view field) override;
  Value DoCall(const JavaObject& object, std::string_view method, const Args& args) override;
  Value DoGet(const JavaObject& object, std::string_view field) override;
  JavaObject DoNew(std::string_view className, const Args& args) override;

 private:
  struct Rule {
    std::string member;
    uint64_t targetId = 0;  // 0: any object
    std::string className;  // empty: any class
    Handler reply;
  };

  // Records the call and runs the best rule; `found` tells whether one matched.
  Value Dispatch(CallRecord record, bool* found);
  void AddRule(Rule rule) { rules_.push_back(std::move(rule)); }

  JavaObject activity_;
  std::vector<Rule> rules_;
  std::vector<CallRecord> calls_;
  uint64_t nextId_ = 1;
};

}  // namespace android
