#pragma once
// The platform's synchronous error form: a value, or the text that says why there is none.
//
//   engine::Result<Manifest> Parse(std::string_view json) {
//     if (json.empty()) return engine::Fail("empty manifest");
//     return Manifest{...};
//   }
//   auto manifest = Manifest::Parse(text);
//   if (!manifest) log(manifest.error());
//
// `Result<void>` is for calls that have nothing to return; a `Result<bool>` is tested with ok().
// Reading the value of a failure or the error of a success is a programmer error and throws
// std::logic_error; nothing else throws.

#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace engine {

// A failure on its way into any Result<T>; made by Fail().
struct Failure {
  std::string text;
};

inline Failure Fail(std::string text) {
  return Failure{std::move(text)};
}

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure.text)) {}

  bool ok() const { return state_.index() == 0; }
  // Not for Result<bool>, where a test of the result would read like a test of the value.
  explicit operator bool() const requires(!std::is_same_v<T, bool>) { return ok(); }

  T& value() & { return std::get<0>(Checked(true)); }
  const T& value() const& { return std::get<0>(Checked(true)); }
  T&& value() && { return std::get<0>(std::move(Checked(true))); }

  const std::string& error() const { return std::get<1>(Checked(false)); }

 private:
  std::variant<T, std::string>& Checked(bool wantValue) {
    if (ok() != wantValue)
      throw std::logic_error(wantValue ? "value of a failed Result"
                                       : "error of a successful Result");
    return state_;
  }
  const std::variant<T, std::string>& Checked(bool wantValue) const {
    return const_cast<Result*>(this)->Checked(wantValue);
  }

  std::variant<T, std::string> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : failed_(true), error_(std::move(failure.text)) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }

  const std::string& error() const {
    if (!failed_) throw std::logic_error("error of a successful Result");
    return error_;
  }

 private:
  bool failed_ = false;
  std::string error_;
};

}  // namespace engine
