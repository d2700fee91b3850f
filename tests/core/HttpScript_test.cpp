#include "core/HttpScript.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "core/Exceptions.h"
#include "core/GameJsonData.h"
#include "platform/engine/Console.h"
#include "platform/json/Parse.h"
#include "tests/platform/net/LoopbackServer.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/NginxServer.h"
#include "tests/support/TempDir.h"

namespace {

using korvo::HttpScript;

// The tests compare console lines with these prefixes, so they must match the logged text
// character for character.
const std::string kSent = "HttpScript.getJson 发送服务器数据:";
const std::string kReceived = "HttpScript.getJson 收到服务器数据:";
const std::string kParseFailed = "HttpScript.getJson 解析服务器数据失败:";
const std::string kPostSent = "HttpScript.postJson 发送服务器数据:";
const std::string kPostReceived = "HttpScript.postJson 收到服务器数据:";

// A parse error in a test's own input is reported as a failure here, but the root is returned all
// the same and the test goes on.
json::Node Object(const std::string& text) {
  auto parsed = json::Parse(text);
  EXPECT_TRUE(parsed.Ok()) << parsed.error;
  return parsed.root;
}

class HttpScriptTest : public korvo::test::EngineTest {
 protected:
  void SetUp() override { engine::Console::SetStderrEnabled(false); }

  // Collects the callback's calls; waits for the first.
  struct Result {
    // Counted instead of kept as a flag, so that a callback run twice is noticed.
    int calls = 0;
    json::Node node;
  };
  // The callback holds a reference to the Result, which therefore has to live until the request is
  // finished; tests call Wait before it goes out of scope.
  HttpScript::Callback Into(Result& r) {
    return [&r](json::Node n) {
      ++r.calls;
      r.node = std::move(n);
    };
  }
  // A timeout ends only this helper, since ASSERT returns from the function it stands in; the
  // calling test continues.
  void Wait(const Result& r) {
    ASSERT_TRUE(nettest::PollUntil([&] { return r.calls > 0; }));
    // Further polls give a wrong second delivery the chance to arrive before the count is checked.
    for (int i = 0; i < 3; ++i) net::HttpClient::Poll();
    EXPECT_EQ(r.calls, 1);
  }

  nettest::LoopbackServer server;
  engine::ConsoleCapture console;
};

TEST_F(HttpScriptTest, GetRepliesAreObjectsOrNull) {
  // An array parses, so it gives null without an error line, while "42" and the empty body count
  // as parse failures. The status plays no part: the object in a 500 reply is delivered like any
  // other.
  const struct {
    int status;
    const char* body;
    const char* object;  // expected Dump, or null for a null result
    bool errorLine;
  } cases[] = {
      {200, "{}", "{}", false},
      {200, "", nullptr, true},
      {200, "[1]", nullptr, false},
      {200, "42", nullptr, true},
      {200, "hello", nullptr, true},
      {200, "{\"a\":1}}", nullptr, true},
      {500, "{\"err\":\"boom\"}", "{\"err\":\"boom\"}", false},
      {200, "{\"z\":1,\"a\":[2]}", "{\"z\":1,\"a\":[2]}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    console.Clear();
    server.SetReply(c.status, c.body);
    Result r;
    HttpScript::GetJson(server.Url("/reply"), nullptr, Into(r));
    // The callback must not run inside GetJson itself, only from a later poll.
    EXPECT_EQ(r.calls, 0);
    Wait(r);
    if (c.object) {
      ASSERT_TRUE(r.node.IsObject());
      EXPECT_EQ(r.node.Dump(), c.object);
    } else {
      EXPECT_TRUE(r.node.IsNull());
    }
    // Debug off: the sent line, plus the error line for a reply that does not parse.
    auto lines = console.Lines();
    ASSERT_EQ(lines.size(), c.errorLine ? 2u : 1u);
    EXPECT_EQ(lines[0], kSent + server.Url("/reply"));
    if (c.errorLine) {
      auto errors = console.Lines(engine::LogLevel::Error);
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].rfind(kParseFailed, 0), 0u) << errors[0];
      // The parser's own message has to follow the prefix.
      EXPECT_GT(errors[0].size(), kParseFailed.size());
    }
  }
}

TEST_F(HttpScriptTest, NullFormSendsUrlUnchangedEmptyFormAddsQuestionMark) {
  Result none;
  HttpScript::GetJson(server.Url("/echo?x=1"), nullptr, Into(none));
  Result empty;
  HttpScript::GetJson(server.Url("/echo"), json::Node::Object(), Into(empty));
  Wait(none);
  Wait(empty);
  // With a null form the URL is left alone; an empty object still appends "?" with nothing behind
  // it.
  EXPECT_EQ(none.node["target"].Text(), "/echo?x=1");
  EXPECT_EQ(empty.node["target"].Text(), "/echo?");
  EXPECT_TRUE(console.Has(engine::LogLevel::Info, kSent + server.Url("/echo?x=1")));
  EXPECT_TRUE(console.Has(engine::LogLevel::Info, kSent + server.Url("/echo?")));
}

TEST_F(HttpScriptTest, QueryIsUnescapedThenEncodedInFormOrder) {
  // Two layers of escaping: the JSON parser turns a\\nb into a\nb with a real backslash, and
  // unescaping turns that into a line break, sent as %0A. A single backslash at the end is
  // dropped.
  json::Node form = Object(R"({"zeta":"a\\nb", "path":"C:\\\\dir", "tail":"end\\",
      "inject":"x&y=z#f?g+h 中", "pct":"50%25", "n":5, "f":0.5, "t":true, "o":{"k":1},
      "k y":"v"})");
  Result r;
  HttpScript::GetJson(server.Url("/echo"), form, Into(r));
  Wait(r);
  const std::string query =
      "?zeta=a%0Ab&path=C:\\dir&tail=end&inject=x%26y%3Dz%23f%3Fg%2Bh%20%E4%B8%AD&pct=50%25&n=5"
      "&f=0.5&t=true&o=&k%20y=v";
  // The colon, the backslash and an existing %25 go out as they are, so 50%25 does not become
  // 50%2525. A nested object has no text and leaves "o=" empty.
  EXPECT_EQ(r.node["target"].Text(), "/echo" + query);
  EXPECT_EQ(console.Lines()[0], kSent + server.Url("/echo") + query);
}

TEST_F(HttpScriptTest, AUrlWithAQueryGetsASecondOneAndIsLoggedAsGiven) {
  // nginx takes the second "?" as part of the query (the loopback server refuses it), and its
  // access log shows the request line as it arrived.
  TESTSUPPORT_REQUIRE_NGINX();
  testsupport::TempDir root("korvo-httpscript");
  testsupport::WriteFile(root / "reply.json", "{\"ok\":1}");
  testsupport::NginxServer nginx(root.Path());
  std::string error;
  ASSERT_TRUE(nginx.Start(&error)) << error;

  // Only the query built from the form is encoded; the caller's URL is logged as given and
  // encoded on the wire.
  const std::string url = nginx.Url() + "/reply.json?x=中 1";
  Result r;
  // The form's "?" is appended without checking for one already in the URL.
  HttpScript::GetJson(url, Object(R"({"a":"b c"})"), Into(r));
  Wait(r);
  EXPECT_EQ(r.node.Dump(), "{\"ok\":1}");
  EXPECT_EQ(console.Lines(), (std::vector<std::string>{kSent + url + "?a=b%20c"}));

  Result none;
  HttpScript::GetJson(url, nullptr, Into(none));
  Wait(none);
  EXPECT_EQ(console.Lines().back(), kSent + url);
  // Stopping first means no request is still being logged when the file is read.
  nginx.Stop();
  const std::string log = nginx.AccessLog();
  EXPECT_NE(log.find("\"GET /reply.json?x=%E4%B8%AD%201?a=b%20c HTTP/1.1\""), std::string::npos)
      << log;
  EXPECT_NE(log.find("\"GET /reply.json?x=%E4%B8%AD%201 HTTP/1.1\""), std::string::npos) << log;
}

TEST_F(HttpScriptTest, GameJsonDataFormUsesItsMemberTexts) {
  korvo::GameJsonData form;
  form.Set("id", 7);
  // The float's text is 1E+08, and its plus sign has to be encoded, as a bare one in a query is
  // commonly read as a space.
  form.Set("big", 1e8f);
  form.Set("name", "a b");
  Result r;
  HttpScript::GetJson(server.Url("/echo"), form, Into(r));
  Wait(r);
  EXPECT_EQ(r.node["target"].Text(), "/echo?id=7&big=1E%2B08&name=a%20b");
}

TEST_F(HttpScriptTest, RejectedEscapeThrowsBeforeLoggingOrSending) {
  // The first entry is the path C:\dir with a single backslash: \d is no known escape, so such a
  // path has to be doubled by the caller.
  for (const char* bad : {"C:\\dir", "\\q", "\\8", "\\x4", "\\u12G4", "\\c", "\\c1"}) {
    SCOPED_TRACE(bad);
    json::Node form = json::Node::Object();
    // A good member stands before the bad one, which shows that the earlier part is not sent on
    // its own.
    form.Set("ok", json::Json("fine"));
    form.Set("bad", json::Json(bad));
    Result r;
    EXPECT_THROW(HttpScript::GetJson(server.Url("/echo"), form, Into(r)), korvo::FormatError);
    // A request queued despite the exception would be carried out by these polls and show up in
    // the checks.
    for (int i = 0; i < 3; ++i) net::HttpClient::Poll();
    EXPECT_EQ(r.calls, 0);
  }
  EXPECT_TRUE(console.Lines().empty());
  EXPECT_TRUE(server.Seen().empty());
}

TEST_F(HttpScriptTest, MissingCallbackOrFormIsRefused) {
  // GetJson accepts a null form but no missing callback, and a form has to be an object. PostJson
  // has no body to send without a form, so null is refused there.
  EXPECT_THROW(HttpScript::GetJson(server.Url("/echo"), nullptr, nullptr), std::invalid_argument);
  Result r;
  EXPECT_THROW(HttpScript::GetJson(server.Url("/echo"), Object("[1]"), Into(r)),
               std::invalid_argument);
  EXPECT_THROW(HttpScript::PostJson(server.Url("/echo"), nullptr, Into(r)), std::invalid_argument);
  EXPECT_THROW(HttpScript::PostJson(server.Url("/echo"), Object("{}"), nullptr),
               std::invalid_argument);
  EXPECT_TRUE(console.Lines().empty());
}

TEST_F(HttpScriptTest, NoResponseGivesNullAndOnlyTheSentLine) {
  Result refused;
  HttpScript::GetJson(nettest::RefusedUrl(), nullptr, Into(refused));
  net::HttpOptions quick;
  // Cuts the wait on /stall to 300 ms. The defaults are set before the two stalled requests are
  // made.
  quick.totalTimeout = std::chrono::milliseconds(300);
  net::HttpClient::SetDefaults(quick);
  Result timedOut;
  HttpScript::GetJson(server.Url("/stall"), nullptr, Into(timedOut));
  Result postTimedOut;
  HttpScript::PostJson(server.Url("/stall"), Object("{}"), Into(postTimedOut));
  Wait(refused);
  Wait(timedOut);
  Wait(postTimedOut);
  EXPECT_TRUE(refused.node.IsNull());
  EXPECT_TRUE(timedOut.node.IsNull());
  EXPECT_TRUE(postTimedOut.node.IsNull());
  // A request without a response writes no parse error, and PostJson is silent with debug off.
  EXPECT_EQ(console.Lines().size(), 2u);  // the two GET sent lines
}

TEST_F(HttpScriptTest, PostSendsTheObjectTextAsUtf8Json) {
  server.SetReply(200, "{\"ok\":1}");
  korvo::GameJsonData form;
  form.Set("initid", 1);
  form.Set("initname", "启动游戏");
  form.Set("ratio", 0.5f);
  Result r;
  HttpScript::PostJson(server.Url("/reply"), form, Into(r));
  EXPECT_EQ(r.calls, 0);
  Wait(r);
  EXPECT_EQ(r.node["ok"].AsInt(), 1);
  auto seen = server.Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/reply");
  EXPECT_EQ(seen[0].contentType, "application/json; charset=utf-8");
  EXPECT_EQ(seen[0].body, "{\"initid\":1, \"initname\":\"启动游戏\", \"ratio\":0.5}");
  EXPECT_TRUE(console.Lines().empty());  // debug off: PostJson writes nothing

  Result node;
  HttpScript::PostJson(server.Url("/reply"), Object(R"({"a":[1,"x"]})"), Into(node));
  Wait(node);
  EXPECT_EQ(server.Seen().back().body, "{\"a\":[1, \"x\"]}");
}

TEST_F(HttpScriptTest, ARedirectedPostArrivesAsAPostWithItsBody) {
  for (const char* status : {"301", "302", "303"}) {
    SCOPED_TRACE(status);
    Result r;
    HttpScript::PostJson(server.Url(std::string("/redirect?status=") + status),
                         Object(R"({"k":"v"})"), Into(r));
    Wait(r);
    EXPECT_EQ(r.node["method"].Text(), "POST");
    EXPECT_EQ(r.node["body"].Text(), R"({"k":"v"})");
  }
}

TEST_F(HttpScriptTest, PostRepliesWithoutAnObject) {
  const struct {
    const char* body;
    bool errorLine;
  } cases[] = {{"[1]", false}, {"", true}, {"plain", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    console.Clear();
    server.SetReply(200, c.body);
    Result r;
    HttpScript::PostJson(server.Url("/reply"), Object("{}"), Into(r));
    Wait(r);
    EXPECT_TRUE(r.node.IsNull());
    auto errors = console.Lines(engine::LogLevel::Error);
    ASSERT_EQ(errors.size(), c.errorLine ? 1u : 0u);
    if (c.errorLine) {
      // A failed POST reply is logged under the getJson prefix too, so the line does not tell
      // which call it came from.
      EXPECT_EQ(errors[0].rfind(kParseFailed, 0), 0u);
    }
  }
}

TEST_F(HttpScriptTest, DebugAddsTheReceivedAndPostLines) {
  HttpScript::SetDebug(true);
  EXPECT_TRUE(HttpScript::m_bIsDebug);
  server.SetReply(200, "{\"v\":2}");
  Result get;
  HttpScript::GetJson(server.Url("/reply"), nullptr, Into(get));
  // The GET is finished before the POST starts, which fixes the order of the four lines.
  Wait(get);
  Result post;
  HttpScript::PostJson(server.Url("/reply"), Object(R"({"q":"中"})"), Into(post));
  Wait(post);
  auto lines = console.Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], kSent + server.Url("/reply"));
  EXPECT_EQ(lines[1], kReceived + "{\"v\":2}");
  // The POST line carries the body, unlike the GET line, which carries the URL.
  EXPECT_EQ(lines[2], kPostSent + "{\"q\":\"中\"}");
  EXPECT_EQ(lines[3], kPostReceived + "{\"v\":2}");
}

TEST(HttpScriptUnescape, EscapeTable) {
  const struct {
    const char* in;
    std::string out;
  } cases[] = {
      {"plain", "plain"},
      {"\\a\\b\\t\\n\\v\\f\\r\\e", "\a\b\t\n\v\f\r\x1B"},
      {"\\101\\60\\0x", std::string("A0") + '\0' + "x"},
      {"\\400", std::string(1, '\0')},  // octal 256 wraps to 0
      {"\\18",
       "\x01"
       "8"},
      {"\\x41\\xE9", "A\xC3\xA9"},
      {"\\u4E2D\\uD83D\\uDE00", "中\xF0\x9F\x98\x80"},
      {"\\uD800x", "\xEF\xBF\xBDx"},  // a lone surrogate cannot be written as UTF-8
      {"\\cA\\ca\\c[\\c_\\c@", "\x01\x01\x1B\x1F" + std::string(1, '\0')},
      {"C:\\\\dir", "C:\\dir"},
      {"\\.\\ \\\"\\{", ". \"{"},
      {"end\\", "end"},
      // Outside ASCII, what is no letter, mark, decimal digit or connector punctuation stands
      // for itself: quotation mark, small comma, ideographic full stop, a symbol, a space, an
      // emoji, a byte that starts no character.
      {"\\\xE2\x80\x9C", "\xE2\x80\x9C"},
      {"\\﹐\\。\\€\\\xE3\x80\x80", "﹐。€\xE3\x80\x80"},
      {"\\\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a\\\xFF"
       "b",
       "a\xFF"
       "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(HttpScript::UnescapeValue(c.in), c.out) << c.in;
  for (const char* bad :
       {"\\q", "\\8", "\\_", "\\x4", "\\x4G", "\\u123", "\\c", "\\c1", "\\c{", "\\中",
        // Word characters of other scripts and categories: a letter-like symbol (Ll), connector
        // punctuation, a combining mark, an Arabic-Indic digit, a letter outside the basic plane.
        "\\ℎ", "\\‿", "\\\xCC\x81", "\\٣", "\\é", "\\\xF0\x9D\x90\x80"}) {
    EXPECT_THROW(HttpScript::UnescapeValue(bad), korvo::FormatError) << bad;
  }
}

}  // namespace
