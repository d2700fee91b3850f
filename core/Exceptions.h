#pragma once
// The exceptions the system raises for programming errors and rejected input.

#include <stdexcept>

namespace korvo {

// An operation called in a state that does not allow it.
class InvalidOperation : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An index, count or value outside the range an operation accepts.
class ArgumentOutOfRange : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file that an operation needs does not exist.
class FileNotFound : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An operation that this build does not provide.
class NotImplemented : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A text whose format an operation cannot read.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace korvo
