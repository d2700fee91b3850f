/*
 * Turns JSON text into a Node over a library document. Parse first refuses blank text and brackets
 * nested beyond the limit, so the library does not see either. It then sorts the library's outcome
 * into Ok, NoNode or Error, and the two small helpers fill in the failed results.
 */
#include "platform/json/Parse.h"

#include <algorithm>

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

ParseResult Parse(std::string_view text) {
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    return NoNode("the text is empty");
  }
  if (NestingDepth(text) > kMaxParseDepth) {
    return Error("the text nests objects or arrays more than " + std::to_string(kMaxParseDepth) +
                 " levels deep");
  }
  Json value;
  try {
    value = Json::parse(text);
  } catch (const Json::exception& e) {
    // A failed parse counts as broken JSON only if something bracketed or quoted is present: hello
    // gives NoNode, {"a": gives Error.
    if (text.find_first_of("{[\"") == std::string_view::npos) {
      return NoNode("no JSON object or array in the text: " + std::string(e.what()));
    }
    return Error(e.what());
  }
  if (!value.is_object() && !value.is_array()) {
    return NoNode("no JSON object or array in the text");
  }
  ParseResult r;
  r.status = ParseResult::Status::Ok;
  r.root = Node(std::move(value));
  return r;
}

}  // namespace json
