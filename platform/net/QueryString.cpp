/*
 * Escapes URL text byte by byte, using one loop with two rules for which bytes to encode, and
 * joins encoded pairs into a query.
 */
#include "platform/net/QueryString.h"

namespace net {
namespace {

bool UrlCannotCarry(unsigned char c) {
  return c <= 0x20 || c >= 0x7F;
}

bool ChangesQuery(unsigned char c) {
  return c == '&' || c == '=' || c == '#' || c == '?' || c == '+';
}

template <typename Pred>
std::string Encode(std::string_view text, Pred mustEncode) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Unsigned, so that a high byte cannot give a negative table index: 0xC3 splits into 12 and 3
    // and becomes %C3.
    auto c = static_cast<unsigned char>(ch);
    if (mustEncode(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace

std::string EncodeUrl(std::string_view url) {
  return Encode(url, UrlCannotCarry);
}

std::string EncodeQueryComponent(std::string_view text) {
  return Encode(text, [](unsigned char c) { return UrlCannotCarry(c) || ChangesQuery(c); });
}

// Adding "a b" with "1&2" gives a%20b=1%262; an empty value still leaves "key=".
QueryBuilder& QueryBuilder::Add(std::string_view key, std::string_view value) {
  if (count_ > 0) text_ += '&';
  text_ += EncodeQueryComponent(key);
  text_ += '=';
  text_ += EncodeQueryComponent(value);
  ++count_;
  return *this;
}

}  // namespace net
