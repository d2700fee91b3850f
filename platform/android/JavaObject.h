#pragma once
// Handles to objects of the Android runtime and the values that cross the bridge.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace android {

// What a bridge keeps for one object of the runtime. A bridge derives from it to hold its own
// reference and releases that reference in its destructor, which runs when the last
// JavaObject copy goes away.
class ObjectHandle {
 public:
  ObjectHandle(std::string className, uint64_t id) : className_(std::move(className)), id_(id) {}
  virtual ~ObjectHandle() = default;
  ObjectHandle(const ObjectHandle&) = delete;
  ObjectHandle& operator=(const ObjectHandle&) = delete;

  const std::string& className() const { return className_; }
  uint64_t id() const { return id_; }

 private:
  std::string className_;
  uint64_t id_;
};

// A nullable, shared reference to a runtime object.
class JavaObject {
 public:
  JavaObject() = default;
  JavaObject(std::nullptr_t) {}  // NOLINT: null, like a default one
  explicit JavaObject(std::shared_ptr<ObjectHandle> handle) : handle_(std::move(handle)) {}

  explicit operator bool() const { return handle_ != nullptr; }
  bool IsNull() const { return handle_ == nullptr; }

  // Empty / 0 for null.
  const std::string& ClassName() const;
  uint64_t Id() const { return handle_ ? handle_->id() : 0; }
  const std::shared_ptr<ObjectHandle>& Handle() const { return handle_; }

  // Drops this reference now.
  void Release() { handle_.reset(); }

  friend bool operator==(const JavaObject& a, const JavaObject& b) {
    return a.handle_ == b.handle_;
  }

 private:
  std::shared_ptr<ObjectHandle> handle_;
};

// A value passed to or returned from the runtime; monostate is null / void.
using Value =
    std::variant<std::monostate, bool, int32_t, int64_t, float, double, std::string,
                 std::vector<int32_t>, std::vector<int64_t>, std::vector<std::string>, JavaObject>;
using Args = std::vector<Value>;

// An exception raised on the Java side (or a misuse of the bridge such as a call on null).
class JavaException : public std::runtime_error {
 public:
  JavaException(std::string javaClass, const std::string& message)
      : std::runtime_error(javaClass + ": " + message), javaClass_(std::move(javaClass)) {}
  const std::string& javaClass() const { return javaClass_; }

 private:
  std::string javaClass_;
};

bool IsNull(const Value& value);
// Reads a result of the expected kind; a null gives a null object / nullopt where that makes
// sense, any other kind throws JavaException ("java.lang.ClassCastException").
int32_t AsInt32(const Value& value);
int64_t AsInt64(const Value& value);
bool AsBool(const Value& value);
std::string AsString(const Value& value);  // null throws as well: use AsOptionalString
std::optional<std::string> AsOptionalString(const Value& value);
JavaObject AsObject(const Value& value);  // null gives a null object

// Short text of a value for logs and test messages ("null", "42", "\"text\"", "[1, 2]", ...).
std::string Describe(const Value& value);

}  // namespace android
