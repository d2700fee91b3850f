/*
 * Scripted rules gather in one list, and every static call, field read, instance call and creation
 * becomes a CallRecord that goes through Dispatch. That step picks a rule, logs the record and
 * runs the rule's handler, so a test adds its rules before the code under test makes the calls
 * they answer. The log and the rules are separate state: clearing the calls keeps the rules.
 */
#include "tests/support/RecordingBridge.h"

#include <utility>

namespace android {
namespace {

RecordingBridge::Handler Constant(Value value) {
  // The captured value is copied out, not moved, so one rule can answer any number of calls.
  return [value = std::move(value)](const CallRecord&) { return value; };
}

RecordingBridge::Handler Raise(std::string javaClass, std::string message) {
  // The explicit Value return type is needed: a body that only throws would deduce void, which
  // does not fit Handler.
  return [javaClass = std::move(javaClass), message = std::move(message)](
             const CallRecord&) -> Value { throw JavaException(javaClass, message); };
}

}  // namespace

JavaObject RecordingBridge::MakeObject(std::string className) {
  // Ids start at 1, so no object made here carries 0, which a rule reads as "any object".
  return JavaObject(std::make_shared<ObjectHandle>(std::move(className), nextId_++));
}

void RecordingBridge::Return(std::string member, Value value) {
  AddRule({std::move(member), 0, {}, Constant(std::move(value))});
}

void RecordingBridge::Return(const JavaObject& target, std::string member, Value value) {
  AddRule({std::move(member), target.Id(), {}, Constant(std::move(value))});
}

void RecordingBridge::ReturnForClass(std::string className, std::string member, Value value) {
  AddRule({std::move(member), 0, std::move(className), Constant(std::move(value))});
}

void RecordingBridge::Throw(std::string member, std::string javaClass, std::string message) {
  AddRule({std::move(member), 0, {}, Raise(std::move(javaClass), std::move(message))});
}

void RecordingBridge::Throw(const JavaObject& target, std::string member, std::string javaClass,
                            std::string message) {
  AddRule({std::move(member), target.Id(), {}, Raise(std::move(javaClass), std::move(message))});
}

void RecordingBridge::Handle(std::string member, Handler handler) {
  AddRule({std::move(member), 0, {}, std::move(handler)});
}

std::vector<CallRecord> RecordingBridge::CallsTo(std::string_view member) const {
  std::vector<CallRecord> out;
  for (const auto& c : calls_) {
    // Only the name is compared, so a method and a field called the same, on any class, both
    // appear, in call order.
    if (c.member == member) out.push_back(c);
  }
  return out;
}

Value RecordingBridge::Dispatch(CallRecord record, bool* found) {
  const Rule* best = nullptr;
  int bestRank = -1;
  for (const auto& rule : rules_) {
    if (rule.member != record.member) continue;
    int rank = 0;
    if (rule.targetId != 0) {
      if (rule.targetId != record.target.Id()) continue;
      rank = 2;
    } else if (!rule.className.empty()) {
      // Names must be equal as strings; a rule for a base class does not match a derived one.
      if (rule.className != record.className) continue;
      rank = 1;
    }
    // With ranks 0, 2, 0 in the order added, the second rule stays best; with 0, 0 the later one
    // replaces the earlier.
    if (rank >= bestRank) {
      best = &rule;
      bestRank = rank;
    }
  }
  // Logged before the handler runs, so a call that ends in an exception is still recorded.
  calls_.push_back(record);
  *found = best != nullptr;
  if (best == nullptr) return {};
  Handler reply = best->reply;  // a handler may add rules while it runs
  return reply(record);
}

Value RecordingBridge::DoCallStatic(std::string_view className, std::string_view method,
                                    const Args& args) {
  bool found = false;
  return Dispatch(
      {CallRecord::Kind::CallStatic, std::string(className), {}, std::string(method), args},
      &found);
}

Value RecordingBridge::DoGetStatic(std::string_view className, std::string_view field) {
  bool found = false;
  return Dispatch({CallRecord::Kind::GetStatic, std::string(className), {}, std::string(field), {}},
                  &found);
}

Value RecordingBridge::DoCall(const JavaObject& object, std::string_view method, const Args& args) {
  bool found = false;
  return Dispatch({CallRecord::Kind::Call, object.ClassName(), object, std::string(method), args},
                  &found);
}

Value RecordingBridge::DoGet(const JavaObject& object, std::string_view field) {
  bool found = false;
  return Dispatch({CallRecord::Kind::Get, object.ClassName(), object, std::string(field), {}},
                  &found);
}

JavaObject RecordingBridge::DoNew(std::string_view className, const Args& args) {
  bool found = false;
  Value v = Dispatch({CallRecord::Kind::New, std::string(className), {}, kInit, args}, &found);
  // A rule that answers null is thus kept apart from no rule, which yields a fresh object.
  if (found) return AsObject(v);
  return MakeObject(std::string(className));
}

}  // namespace android
