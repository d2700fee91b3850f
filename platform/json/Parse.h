#pragma once
// Reading JSON text into a Node.

#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/Result.h"
#include "platform/json/Node.h"

namespace json {

struct ParseResult {
  enum class Status {
    Ok,      // root is an object or an array
    NoNode,  // the text holds no object or array: empty, a bare scalar, plain text
    Error,   // broken structure: unbalanced brackets or quotation marks, trailing garbage, a NUL
             // byte anywhere, ...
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

// The one bounded reader of outside JSON text for code that works on the library's values: the
// same checks as Parse (depth, NUL bytes, trailing text), any value as the root. Nothing else
// parses outside bytes, and nothing walks a value recursively before it passed this (or
// WithinDepth).
engine::Result<Json> ParseValue(std::string_view text);

// Whether `value` nests objects and arrays at most `maxDepth` levels deep (a scalar is 0, "[]"
// 1). Walks without recursion, so it is safe on a value of any depth built in memory.
bool WithinDepth(const Json& value, int maxDepth = kMaxParseDepth);

}  // namespace json
