#pragma once
// JSON over HTTP for the boot flow and the game logic: a GET whose query comes from a JSON
// object's members, and a POST of a JSON object's text; each hands the reply, parsed as a JSON
// object (or null), to one callback on the main thread.

#include <functional>
#include <string>

#include "platform/engine/Context.h"
#include "platform/json/Node.h"

namespace korvo {

class GameJsonData;

class HttpScript {
 public:
  // Receives the reply's root object, or a null node.
  using Callback = std::function<void(json::Node)>;

  static inline bool m_bIsDebug = false;  // back to false when the engine context ends

  static void SetDebug(bool isDebug);

  // `formData` null (or absent): `url` is sent unchanged. Otherwise url + "?" + the members as
  // key=value pairs joined by "&", each value's text unescaped first (UnescapeValue) and keys
  // and values then percent-encoded (net::EncodeQueryComponent); a `url` that holds a query
  // already gets a second "?". The sent line shows `url` as given plus that query; characters a
  // request line cannot carry are encoded only on the wire. Throws korvo::FormatError for
  // a value the unescaping rejects, before anything is logged or sent; std::invalid_argument
  // when `callback` is empty or `formData` is neither null nor an object.
  static void GetJson(const std::string& url, const json::Node& formData, Callback callback);
  static void GetJson(const std::string& url, const GameJsonData& formData, Callback callback);

  // POSTs the compact text of `formData` (an object, required) as UTF-8 JSON. Without a usable
  // reply (none, or one that does not parse) the callback receives null.
  static void PostJson(const std::string& url, const json::Node& formData, Callback callback);
  static void PostJson(const std::string& url, const GameJsonData& formData, Callback callback);

  // The unescaping of query values: \a \b \t \n \v \f \r \e, octal (1-3 digits, mod 256),
  // \xHH, \uHHHH, \cX, a backslash before a non-word character gives that character, a lone
  // trailing backslash is dropped. Codes are written as UTF-8. Throws korvo::FormatError for
  // any other escape, a backslash before a word character (a letter, mark, decimal digit or
  // connector punctuation of any script) included.
  static std::string UnescapeValue(const std::string& value);

 private:
  static void ResetStatics() { m_bIsDebug = false; }
  static inline const bool resetRegistered_ = engine::ShutdownHooks::Register(&ResetStatics);
};

}  // namespace korvo
