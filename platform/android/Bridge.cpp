/*
 * Passes calls to Java objects through a replaceable Bridge and converts the loosely typed Value
 * results to C++ types. Bridge::Current gives the installed bridge or, without one, a fallback
 * that logs each request and returns an empty result. Call and Get reject null objects before
 * handing over to the virtual DoCall and DoGet. The As functions check the type held and throw a
 * JavaException on a mismatch, with Describe supplying the text.
 */
#include "platform/android/Bridge.h"

#include <charconv>

#include "platform/engine/Console.h"
#include "platform/engine/Context.h"

namespace android {
namespace {

// A static inside a function exists from its first use, so the shutdown hook and early callers do
// not depend on initialization order between source files.
std::shared_ptr<Bridge>& Installed() {
  static std::shared_ptr<Bridge> bridge;
  return bridge;
}
// An installed bridge belongs to the engine context it was installed in.
const bool kInstalledReset = engine::ShutdownHooks::Register([] { Installed().reset(); });

NoActivityBridge& Fallback() {
  static NoActivityBridge bridge;  // answers every call alike: nothing to reset
  return bridge;
}

// Being noreturn, this and ThrowCast may end a function that returns a value without a return
// statement after them.
[[noreturn]] void ThrowNull(std::string_view member) {
  throw JavaException("java.lang.NullPointerException",
                      "attempt to use \"" + std::string(member) + "\" on a null object");
}

// For AsInt32 on the string 5 the message reads "5" is not an int, with the quotes showing that it
// was text.
[[noreturn]] void ThrowCast(const Value& value, const char* expected) {
  throw JavaException("java.lang.ClassCastException",
                      Describe(value) + " is not " + std::string(expected));
}

void LogNoActivity(std::string_view what) {
  engine::Console::Log("android: no activity, ignored " + std::string(what));
}

// The output of to_chars does not depend on the locale, and floating-point values get the shortest
// form that reads back the same. A failed conversion yields a question mark instead of an
// exception.
template <class T>
std::string Number(T v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc{} ? std::string(buf, end) : std::string("?");
}

// The suffix follows each element: 1 and 2 with suffix L give [1L, 2L], and an empty vector gives
// [].
template <class T>
std::string List(const std::vector<T>& v, const char* suffix) {
  std::string s = "[";
  for (size_t i = 0; i < v.size(); ++i) {
    if (i > 0) s += ", ";
    s += Number(v[i]) + suffix;
  }
  return s + "]";
}

}  // namespace

const std::string& JavaObject::ClassName() const {
  // The function returns a reference, so a null object needs a string that outlives the call.
  static const std::string empty;
  return handle_ ? handle_->className() : empty;
}

// Null comes in two forms, an empty Value and a JavaObject without a handle; both count.
bool IsNull(const Value& value) {
  if (std::holds_alternative<std::monostate>(value)) return true;
  if (const auto* o = std::get_if<JavaObject>(&value)) return o->IsNull();
  return false;
}

// Accepts only an exact int32_t. An int64_t throws even if its number would fit, so nothing is cut
// off silently.
int32_t AsInt32(const Value& value) {
  if (const auto* v = std::get_if<int32_t>(&value)) return *v;
  ThrowCast(value, "an int");
}

int64_t AsInt64(const Value& value) {
  if (const auto* v = std::get_if<int64_t>(&value)) return *v;
  // Widening from int loses nothing, so it is allowed here, unlike the opposite way in AsInt32.
  if (const auto* v = std::get_if<int32_t>(&value)) return *v;
  ThrowCast(value, "a long");
}

bool AsBool(const Value& value) {
  if (const auto* v = std::get_if<bool>(&value)) return *v;
  ThrowCast(value, "a boolean");
}

std::string AsString(const Value& value) {
  if (const auto* v = std::get_if<std::string>(&value)) return *v;
  ThrowCast(value, "a string");
}

// Only the empty Value becomes nullopt. Any other value that is not a string, a null JavaObject
// included, still throws from AsString.
std::optional<std::string> AsOptionalString(const Value& value) {
  if (std::holds_alternative<std::monostate>(value)) return std::nullopt;
  return AsString(value);
}

JavaObject AsObject(const Value& value) {
  // Turns the empty Value into a null JavaObject, so callers have one form of null to test.
  if (std::holds_alternative<std::monostate>(value)) return {};
  if (const auto* v = std::get_if<JavaObject>(&value)) return *v;
  ThrowCast(value, "an object");
}

std::string Describe(const Value& value) {
  // A type added to Value needs its own overload, or an implicit conversion could pick a wrong
  // one. The suffixes keep types apart: 5 is an int, 5L a long, 0.5f a float. A double has none,
  // so 2.0 prints as 2.
  struct Visitor {
    std::string operator()(std::monostate) const { return "null"; }
    std::string operator()(bool v) const { return v ? "true" : "false"; }
    std::string operator()(int32_t v) const { return Number(v); }
    std::string operator()(int64_t v) const { return Number(v) + "L"; }
    std::string operator()(float v) const { return Number(v) + "f"; }
    std::string operator()(double v) const { return Number(v); }
    std::string operator()(const std::string& v) const { return "\"" + v + "\""; }
    std::string operator()(const std::vector<int32_t>& v) const { return List(v, ""); }
    std::string operator()(const std::vector<int64_t>& v) const { return List(v, "L"); }
    std::string operator()(const std::vector<std::string>& v) const {
      std::string s = "[";
      for (size_t i = 0; i < v.size(); ++i) s += (i > 0 ? ", \"" : "\"") + v[i] + "\"";
      return s + "]";
    }
    std::string operator()(const JavaObject& v) const {
      return v ? v.ClassName() + "#" + Number(v.Id()) : "null";
    }
  };
  return std::visit(Visitor{}, value);
}

// The reference does not own the bridge: SetCurrent may destroy the one it points to, so fetch it
// anew rather than keep it.
Bridge& Bridge::Current() {
  auto& installed = Installed();
  if (installed) return *installed;
  return Fallback();
}

// Passing null brings the logging fallback back.
void Bridge::SetCurrent(std::shared_ptr<Bridge> bridge) {
  Installed() = std::move(bridge);
}

// Checking here, once for every implementation, means DoCall gets no null object by this route;
// the exception names the method asked for.
Value Bridge::Call(const JavaObject& object, std::string_view method, const Args& args) {
  if (!object) ThrowNull(method);
  return DoCall(object, method, args);
}

Value Bridge::Get(const JavaObject& object, std::string_view field) {
  if (!object) ThrowNull(field);
  return DoGet(object, field);
}

JavaObject NoActivityBridge::CurrentActivity() {
  LogNoActivity("request for the current activity");
  return {};
}

// The arguments are neither used nor logged; the log names only the class and method.
Value NoActivityBridge::DoCallStatic(std::string_view className, std::string_view method,
                                     const Args&) {
  LogNoActivity("call " + std::string(className) + "." + std::string(method));
  return {};
}

Value NoActivityBridge::DoGetStatic(std::string_view className, std::string_view field) {
  LogNoActivity("read of " + std::string(className) + "." + std::string(field));
  return {};
}

// Call has already turned null objects away, so the log line has a real object to take the class
// name from.
Value NoActivityBridge::DoCall(const JavaObject& object, std::string_view method, const Args&) {
  LogNoActivity("call " + object.ClassName() + "." + std::string(method));
  return {};
}

Value NoActivityBridge::DoGet(const JavaObject& object, std::string_view field) {
  LogNoActivity("read of " + object.ClassName() + "." + std::string(field));
  return {};
}

// The caller gets a null object, and a later Call or Get on it throws instead of reaching this
// bridge.
JavaObject NoActivityBridge::DoNew(std::string_view className, const Args&) {
  LogNoActivity("creation of " + std::string(className));
  return {};
}

}  // namespace android
