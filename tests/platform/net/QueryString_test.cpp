/*
 * Checks percent-encoding at three levels: a single query component, a whole URL, and the builder
 * that joins encoded pairs.
 */
#include "platform/net/QueryString.h"

#include <gtest/gtest.h>

namespace {

TEST(QueryString, ComponentsCannotChangeTheQueryOrTheRequestLine) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"plain-._~", "plain-._~"},
      {"a b", "a%20b"},
      {"a\nb\r", "a%0Ab%0D"},
      {"x&y=z#f?g+h", "x%26y%3Dz%23f%3Fg%2Bh"},
      {"\xE4\xB8\xAD", "%E4%B8%AD"},
      {"50%25 off%", "50%25%20off%"},  // '%' stays: already encoded text passes unchanged
      {"C:\\dir", "C:\\dir"},
      {"\x7F\x01", "%7F%01"},
  };
  for (const auto& c : cases) EXPECT_EQ(net::EncodeQueryComponent(c.in), c.out) << c.in;
}

TEST(QueryString, UrlEncodingKeepsStructureAndIsIdempotent) {
  std::string url = "http://h/p a?k=v&x=中#f";
  std::string once = net::EncodeUrl(url);
  // The characters that divide a URL stay, and only the space and the non-ASCII character are
  // escaped. The second pass changes nothing because a percent sign is left alone.
  EXPECT_EQ(once, "http://h/p%20a?k=v&x=%E4%B8%AD#f");
  EXPECT_EQ(net::EncodeUrl(once), once);
}

TEST(QueryString, BuilderJoinsEncodedPairsInOrder) {
  net::QueryBuilder q;
  EXPECT_TRUE(q.Empty());
  q.Add("id", "7").Add("name", "a&b=c").Add("", "");
  // An empty pair is not skipped: it adds "&=" and counts as the third.
  EXPECT_EQ(q.Text(), "id=7&name=a%26b%3Dc&=");
  EXPECT_EQ(q.Count(), 3u);
}

}  // namespace
