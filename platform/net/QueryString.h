#pragma once
// URL text helpers shared by every request the system builds.

#include <string>
#include <string_view>

namespace net {

// Percent-encodes the bytes a URL cannot carry: control characters, space, DEL and every
// non-ASCII byte (so UTF-8 text goes out as %XX per byte). All else, '%' included, stays, so
// text that is already encoded passes unchanged and encoding twice changes nothing.
std::string EncodeUrl(std::string_view url);

// EncodeUrl plus the characters that would change a query's structure: & = # ? +. Use it for
// every key and value put into a query, so a value can never add a parameter, end the query
// or break the request line.
std::string EncodeQueryComponent(std::string_view text);

// Builds "k=v&k=v" with both sides encoded by EncodeQueryComponent, in the order added.
class QueryBuilder {
 public:
  QueryBuilder& Add(std::string_view key, std::string_view value);
  const std::string& Text() const { return text_; }
  bool Empty() const { return count_ == 0; }
  size_t Count() const { return count_; }

 private:
  std::string text_;
  size_t count_ = 0;
};

}  // namespace net
