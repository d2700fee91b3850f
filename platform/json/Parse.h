#pragma once
// Reading JSON text into a Node.

#include <string>
#include <string_view>

#include "platform/json/Node.h"

namespace json {

struct ParseResult {
  enum class Status {
    Ok,      // root is an object or an array
    NoNode,  // the text holds no object or array: empty, a bare scalar, plain text
    Error,   // broken structure: unbalanced brackets or quotation marks, trailing garbage, ...
  };
  Status status = Status::NoNode;
  Node root;          // absent unless Ok
  std::string error;  // a description for NoNode and Error

  bool Ok() const { return status == Status::Ok; }
};

// Containers nested deeper than this are rejected as an error (protects the stack from
// hostile replies).
inline constexpr int kMaxParseDepth = 512;

ParseResult Parse(std::string_view text);

}  // namespace json
