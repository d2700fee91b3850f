#pragma once
// Builds one JSON object member by member and prints it as compact JSON text: members joined by
// ", ", no space after a colon, strings quoted with the short escapes. Nested builders are
// shared, not copied: members set later on a nested builder show in every object holding it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/Node.h"

namespace korvo {

class GameJsonData {
 public:
  // The object a builder owns; nested builders share theirs.
  struct JsonObject {
    enum class Kind { String, Number, Null, Object };
    struct Member {
      std::string key;
      Kind kind = Kind::String;
      std::string text;                    // String and Number
      std::shared_ptr<JsonObject> object;  // Object
    };
    std::vector<Member> members;  // in the order first set; replacing keeps the position

    std::string ToString() const;
    json::Node ToNode() const;
  };

  GameJsonData();
  virtual ~GameJsonData() = default;

  // A null or empty key stores the member under a new random identifier text
  // (8-4-4-4-12 lower-case hex digits); an existing key has its value replaced.
  void Set(std::string_view key, const std::string& str);
  void Set(std::string_view key, const char* str);                        // null -> ""
  void Set(std::string_view key, const std::optional<std::string>& str);  // nullopt -> ""
  void Set(std::string_view key, int32_t n);
  // The number text is engine::FormatG7; NaN and infinities are stored as null so the text
  // stays valid JSON.
  void Set(std::string_view key, float n);
  // Shares `data`'s object. Throws korvo::InvalidOperation when that object is or contains this
  // builder's object, which would make the object contain itself.
  void Set(std::string_view key, const GameJsonData& data);

  virtual std::string ToString() const;
  std::shared_ptr<JsonObject> JsonData() const { return _jsonData; }
  // A snapshot as a JSON node (for callers that take json::Node, such as HttpScript).
  json::Node ToNode() const { return _jsonData->ToNode(); }

  // The escapes of the printed text: \" \\ \b \t \n \f \r, \u00XX for the other control
  // characters; everything else, non-ASCII included, as it stands.
  static std::string EscapeText(std::string_view text);

  std::shared_ptr<JsonObject> _jsonData;

 private:
  void Put(std::string_view key, JsonObject::Kind kind, std::string text,
           std::shared_ptr<JsonObject> object);
};

// The same compact form for any JSON node: objects as above, arrays "[a, b]", numbers bare as
// their default text, true/false/null. An absent node prints "null".
std::string JsonText(const json::Node& node);

}  // namespace korvo
