#include "platform/json/Parse.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace json {
namespace {

// Deepest bracket nesting outside string literals.
int NestingDepth(std::string_view text) {
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Steps over the escaped character; otherwise the \" in "a\"[" would end the string early
        // and the bracket would be counted.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      deepest = std::max(deepest, ++depth);
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return deepest;
}

ParseResult NoNode(std::string description) {
  ParseResult r;
  r.status = ParseResult::Status::NoNode;
  r.error = std::move(description);
  return r;
}

ParseResult Error(std::string description) {
  ParseResult r;
  r.status = ParseResult::Status::Error;
  r.error = std::move(description);
  return r;
}

}  // namespace

engine::Result<Json> ParseValue(std::string_view text) {
  std::string why;
  // The library's reader stops at a NUL byte and would take what follows for nothing.
  if (const size_t nul = text.find('\0'); nul != std::string_view::npos) {
    why = "a NUL byte at byte " + std::to_string(nul) + " of the text";
  } else if (NestingDepth(text) > kMaxParseDepth) {
    why = "the text nests objects or arrays more than " + std::to_string(kMaxParseDepth) +
          " levels deep";
  } else {
    try {
      return Json::parse(text);
    } catch (const Json::exception& e) {
      why = e.what();
    }
  }
  return engine::Fail(std::move(why));
}

bool WithinDepth(const Json& value, int maxDepth) {
  std::vector<std::pair<const Json*, int>> pending;  // containers and their own depth
  if (value.is_structured()) pending.emplace_back(&value, 1);
  while (!pending.empty()) {
    auto [container, depth] = pending.back();
    pending.pop_back();
    if (depth > maxDepth) return false;
    for (const Json& child : *container)
      if (child.is_structured()) pending.emplace_back(&child, depth + 1);
  }
  return true;
}

ParseResult Parse(std::string_view text) {
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    return NoNode("the text is empty");
  }
  engine::Result<Json> value = ParseValue(text);
  if (!value) {
    if (text.find('\0') == std::string_view::npos &&
        text.find_first_of("{[\"") == std::string_view::npos) {
      return NoNode("no JSON object or array in the text: " + value.error());
    }
    return Error(value.error());
  }
  if (!value.value().is_object() && !value.value().is_array()) {
    return NoNode("no JSON object or array in the text");
  }
  ParseResult r;
  r.status = ParseResult::Status::Ok;
  r.root = Node(std::move(value).value());
  return r;
}

}  // namespace json
