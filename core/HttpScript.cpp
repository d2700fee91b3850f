/*
 * Sends JSON objects over HTTP and hands the parsed reply to a callback. The GET overloads turn
 * their form into key and text pairs, which SendGet unescapes, encodes and appends to the URL; the
 * POST overloads pass JSON text to SendPost. Both senders give the callback a null node when there
 * is no response, and otherwise whatever ParseReply returns. Argument checks and unescaping come
 * before the request is logged or sent, so a bad call throws to its caller. The debug flag is the
 * only shared state, and it is read again when the reply arrives.
 */
#include "core/HttpScript.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/Exceptions.h"
#include "core/GameJsonData.h"
#include "platform/engine/Console.h"
#include "platform/engine/Utf.h"
#include "platform/json/Parse.h"
#include "platform/net/HttpClient.h"
#include "platform/net/QueryString.h"

namespace korvo {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Gives 0 to 15, or -1 for a character that is no hex digit; ReadHex relies on the negative value
// to reject it.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Plain range tests keep this independent of the C locale. Bytes from 0x80 up are not word
// characters here; UnescapeValue decodes those and asks IsWordCodePoint.
bool IsAsciiWord(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Word characters by their Unicode general category: letters, marks, decimal digits and
// connector punctuation (the underscore's category).
bool IsWordCodePoint(UChar32 cp) {
  // The macro yields a single bit for the code point's category, so one AND tests the four groups
  // together.
  return (U_GET_GC_MASK(cp) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0;
}

// Being noreturn, it lets callers such as ReadHex go on without a fallback value.
[[noreturn]] void Reject(const std::string& what, const std::string& value) {
  throw FormatError("HttpScript: " + what + " in the value \"" + value + "\"");
}

// Reads exactly `count` hex digits at `i`.
char32_t ReadHex(const std::string& s, size_t i, size_t count, const std::string& escape) {
  // The length is tested first, so the loop below cannot index past the end of the string.
  if (i + count > s.size()) Reject("insufficient hex digits after \\" + escape, s);
  char32_t v = 0;
  for (size_t k = 0; k < count; ++k) {
    int d = HexDigit(s[i + k]);
    if (d < 0) Reject("insufficient hex digits after \\" + escape, s);
    // Each digit shifts the earlier ones up by four bits: "4A" gives 4, then 4 * 16 + 10 = 74.
    v = v * 16 + static_cast<char32_t>(d);
  }
  return v;
}

Pairs FormPairs(const json::Node& formData) {
  Pairs pairs;
  for (size_t i = 0; i < formData.Count(); ++i) {
    pairs.emplace_back(formData.KeyAt(i), formData.ValueAt(i).Text());
  }
  return pairs;
}

// Members that are neither strings nor numbers keep their key but lose their value, so
// {"a":1,"b":[2]} yields the pairs a/1 and b/empty.
Pairs FormPairs(const GameJsonData& formData) {
  using Kind = GameJsonData::JsonObject::Kind;
  Pairs pairs;
  for (const auto& m : formData._jsonData->members) {
    bool scalar = m.kind == Kind::String || m.kind == Kind::Number;
    pairs.emplace_back(m.key, scalar ? m.text : std::string());
  }
  return pairs;
}

// Broken JSON is logged and becomes a null node. A reply that parses but has another root, such as
// an array, also becomes null, without a log line.
json::Node ParseReply(const std::string& text) {
  json::ParseResult parsed = json::Parse(text);
  if (!parsed.Ok()) {
    engine::Console::Error("HttpScript.getJson 解析服务器数据失败:" + parsed.error);
    return {};
  }
  return parsed.root.IsObject() ? parsed.root : json::Node();
}

// Checked up front because an empty std::function would otherwise throw only when the reply
// arrives, far from the faulty call.
void RequireCallback(const HttpScript::Callback& callback, const char* operation) {
  if (!callback) throw std::invalid_argument(std::string(operation) + " needs a callback");
}

// A null `form` leaves the URL alone, while a form with no pairs still appends the "?".
void SendGet(const std::string& url, const Pairs* form, HttpScript::Callback callback) {
  RequireCallback(callback, "HttpScript.GetJson");
  std::string full = url;
  if (form) {
    // Unescape every value first: a rejected value must stop the request before the log line.
    net::QueryBuilder query;
    for (const auto& [key, value] : *form) query.Add(key, HttpScript::UnescapeValue(value));
    full += '?';
    full += query.Text();
  }
  // The caller's URL goes out as given (the client encodes what a request line cannot carry);
  // only the query built from the form is encoded here.
  engine::Console::Log("HttpScript.getJson 发送服务器数据:" + full);
  net::HttpClient::Get(full, {}, [callback = std::move(callback)](const net::HttpResponse& r) {
    if (!r.hasResponse) {
      callback(json::Node());
      return;
    }
    // Replies are logged only in debug mode, unlike the request line above, which is logged on
    // every GET.
    if (HttpScript::m_bIsDebug) engine::Console::Log("HttpScript.getJson 收到服务器数据:" + r.body);
    callback(ParseReply(r.body));
  });
}

void SendPost(const std::string& url, std::string body, HttpScript::Callback callback) {
  // The log line has to come before the Post call, which moves `body` away.
  if (HttpScript::m_bIsDebug) engine::Console::Log("HttpScript.postJson 发送服务器数据:" + body);
  net::HttpHeaders headers{{"Content-Type", "application/json; charset=utf-8"}};
  net::HttpClient::Post(url, headers, std::move(body),
                        [callback = std::move(callback)](const net::HttpResponse& r) {
                          if (!r.hasResponse) {
                            callback(json::Node());
                            return;
                          }
                          if (HttpScript::m_bIsDebug) {
                            engine::Console::Log("HttpScript.postJson 收到服务器数据:" + r.body);
                          }
                          callback(ParseReply(r.body));
                        });
}

}  // namespace

void HttpScript::SetDebug(bool isDebug) {
  m_bIsDebug = isDebug;
}

// Null selects the request without a query; anything else must be an object. The callback is
// checked later, in SendGet, for both overloads.
void HttpScript::GetJson(const std::string& url, const json::Node& formData, Callback callback) {
  if (formData.IsNull()) {
    SendGet(url, nullptr, std::move(callback));
    return;
  }
  if (!formData.IsObject())
    throw std::invalid_argument("HttpScript.GetJson: formData is not an object");
  Pairs pairs = FormPairs(formData);
  SendGet(url, &pairs, std::move(callback));
}

void HttpScript::GetJson(const std::string& url, const GameJsonData& formData, Callback callback) {
  Pairs pairs = FormPairs(formData);
  SendGet(url, &pairs, std::move(callback));
}

// Both arguments are checked before the object is turned into text, so a bad call costs nothing
// and sends nothing.
void HttpScript::PostJson(const std::string& url, const json::Node& formData, Callback callback) {
  RequireCallback(callback, "HttpScript.PostJson");
  if (!formData.IsObject())
    throw std::invalid_argument("HttpScript.PostJson needs a formData object");
  SendPost(url, JsonText(formData), std::move(callback));
}

void HttpScript::PostJson(const std::string& url, const GameJsonData& formData, Callback callback) {
  RequireCallback(callback, "HttpScript.PostJson");
  SendPost(url, formData.ToString(), std::move(callback));
}

std::string HttpScript::UnescapeValue(const std::string& value) {
  if (value.find('\\') == std::string::npos) return value;
  std::string out;
  out.reserve(value.size());
  size_t i = 0;
  char32_t pendingHigh = 0;  // a \u high surrogate waiting for its low half
  auto flushHigh = [&] {
    // A high surrogate alone has no valid UTF-8 form, so U+FFFD takes its place. Zero means that
    // nothing is pending.
    if (pendingHigh) engine::utf::AppendCodePoint(out, 0xFFFD);
    pendingHigh = 0;
  };
  while (i < value.size()) {
    char c = value[i];
    if (c != '\\') {
      flushHigh();
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= value.size()) break;  // a lone trailing backslash is dropped
    char e = value[i + 1];
    // From here on `i` is just past the escape letter, and each case advances it over its own
    // operands.
    i += 2;
    if (e == 'u') {
      char32_t unit = ReadHex(value, i, 4, "u");
      i += 4;
      if (unit >= 0xDC00 && unit <= 0xDFFF && pendingHigh) {
        engine::utf::AppendCodePoint(out,
                                     0x10000 + ((pendingHigh - 0xD800) << 10) + (unit - 0xDC00));
        pendingHigh = 0;
      } else {
        // The held half was not completed by this unit, so its replacement must be written before
        // the unit is dealt with.
        flushHigh();
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          pendingHigh = unit;
        } else {
          // A low surrogate reaching this point has no high half before it and becomes U+FFFD;
          // other units are code points already.
          engine::utf::AppendCodePoint(out, unit >= 0xDC00 && unit <= 0xDFFF ? 0xFFFD : unit);
        }
      }
      continue;
    }
    flushHigh();
    if (e >= '0' && e <= '7') {
      unsigned code = static_cast<unsigned>(e - '0');
      // Counting starts at 1 because the first digit is already taken. "\1018" thus reads 101,
      // which is "A", and leaves the 8 as plain text.
      for (int n = 1; n < 3 && i < value.size() && value[i] >= '0' && value[i] <= '7'; ++n, ++i) {
        code = code * 8 + static_cast<unsigned>(value[i] - '0');
      }
      // Three digits can exceed a byte: \777 is 511, and the mask makes it 255. Values from 128 up
      // take two bytes as UTF-8.
      engine::utf::AppendCodePoint(out, code & 0xFF);
      continue;
    }
    switch (e) {
      case 'a':
        out += '\a';
        continue;
      case 'b':
        out += '\b';
        continue;
      case 't':
        out += '\t';
        continue;
      case 'n':
        out += '\n';
        continue;
      case 'v':
        out += '\v';
        continue;
      case 'f':
        out += '\f';
        continue;
      case 'r':
        out += '\r';
        continue;
      case 'e':
        out += '\x1B';
        continue;
      case 'x':
        engine::utf::AppendCodePoint(out, ReadHex(value, i, 2, "x"));
        i += 2;
        continue;
      case 'c': {
        if (i >= value.size()) Reject("missing control character after \\c", value);
        char k = value[i++];
        // Lower case is folded first, so \ca and \cA both give 1. The accepted range "@" to "_"
        // maps to 0 to 31.
        if (k >= 'a' && k <= 'z') k = static_cast<char>(k - 32);
        if (k < '@' || k > '_') Reject("unrecognized control character after \\c", value);
        out += static_cast<char>(k - '@');
        continue;
      }
      default:
        break;
    }
    if (static_cast<unsigned char>(e) < 0x80) {
      // Letters and digits without a case above, \8 for instance, are refused, while \. simply
      // gives a dot.
      if (IsAsciiWord(e)) Reject(std::string("unrecognized escape sequence \\") + e, value);
      out += e;
      continue;
    }
    // The character after the backslash; a byte that starts no valid UTF-8 sequence stands
    // for itself.
    const auto available = static_cast<int32_t>(std::min<size_t>(value.size() - (i - 1), 4));
    int32_t next = 0;
    UChar32 cp = 0;
    // U8_NEXT moves `next` past the sequence and sets `cp` negative if it is malformed, which is
    // why the sign is tested before the category lookup.
    U8_NEXT(value.data() + (i - 1), next, available, cp);
    const auto len = static_cast<size_t>(next);
    if (cp >= 0 && IsWordCodePoint(cp)) {
      Reject("unrecognized escape sequence \\" + value.substr(i - 1, len), value);
    }
    out.append(value, i - 1, len);
    // `i` already stands after the first byte, so only the remaining ones are skipped: 2 for a
    // three-byte character.
    i += len - 1;
  }
  // The value may end right after a high surrogate, which no later turn would write out.
  flushHigh();
  return out;
}

}  // namespace korvo
