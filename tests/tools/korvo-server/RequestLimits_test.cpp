// korvo-server's request bodies over a raw loopback socket: whatever a client announces, sends
// in chunks or compresses, the server takes in at most its limit and stays up.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <zlib.h>

#include <string>

#include "tools/korvo-server/VersionServer.h"

namespace {

using korvo::devserver::ServerOptions;
using korvo::devserver::VersionServer;

constexpr size_t kLimit = 64 * 1024;

// One connection; every wait is bounded by a receive time-out.
class RawClient {
 public:
  explicit RawClient(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~RawClient() { ::close(fd_); }
  bool connected() const { return connected_; }
  bool Send(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }
  // Everything up to the server's close (or the time-out); a reset ends it too.
  std::string ReadAll() {
    std::string out;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return out;
      out.append(buffer, static_cast<size_t>(n));
    }
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

std::string Gzip(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string Post(const std::string& path, const std::string& headers, const std::string& body) {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class RequestLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServerOptions options;
    options.maxBodyBytes = kLimit;
    server_ = std::make_unique<VersionServer>(options);
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
  }
  // The server still answers, and recorded no batch.
  void ExpectUpAndUntouched() {
    RawClient c(server_->Port());
    ASSERT_TRUE(c.connected());
    ASSERT_TRUE(c.Send("GET /tolvane/dld.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(c.ReadAll().rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_TRUE(server_->Receiver().Batches().empty());
  }
  std::unique_ptr<VersionServer> server_;
};

TEST_F(RequestLimitsTest, AnAnnouncedLengthAboveTheLimitIsRefusedUnread) {
  for (const char* request :
       {"POST /receiver HTTP/1.1\r\nHost: x\r\nContent-Length: 4294967296\r\n\r\n",
        "GET /tolvane/dld.php HTTP/1.1\r\nHost: x\r\nContent-Length: 65537\r\n\r\n",
        // Asked first: refused before a 100 Continue could invite the body.
        "POST /receiver HTTP/1.1\r\nHost: x\r\nContent-Length: 65537\r\n"
        "Expect: 100-continue\r\n\r\n",
        "POST /receiver HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999999999999999\r\n\r\n"}) {
    SCOPED_TRACE(request);
    RawClient c(server_->Port());
    ASSERT_TRUE(c.connected());
    ASSERT_TRUE(c.Send(request));
    // Answered and closed without a byte of the body sent.
    const std::string reply = c.ReadAll();
    EXPECT_TRUE(reply.rfind("HTTP/1.1 413", 0) == 0 || reply.rfind("HTTP/1.1 400", 0) == 0)
        << reply;
    EXPECT_NE(reply.find("Connection: close"), std::string::npos) << reply;
  }
  ExpectUpAndUntouched();
}

TEST_F(RequestLimitsTest, AChunkedBodyThatNeverEndsIsCutOffAtTheLimit) {
  RawClient c(server_->Port());
  ASSERT_TRUE(c.connected());
  ASSERT_TRUE(c.Send("POST /receiver HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"));
  const std::string chunk = "4000\r\n" + std::string(0x4000, ' ') + "\r\n";
  // Far more than the limit and the socket buffers together: the server stops reading first.
  size_t sent = 0;
  while (sent < (256u << 20) && c.Send(chunk)) sent += chunk.size();
  EXPECT_LT(sent, 256u << 20);
  const std::string reply = c.ReadAll();  // the 413, unless the close reset the connection
  EXPECT_TRUE(reply.empty() || reply.rfind("HTTP/1.1 413", 0) == 0) << reply.substr(0, 200);
  ExpectUpAndUntouched();

  // Chunked or compressed bodies go nowhere else.
  RawClient other(server_->Port());
  ASSERT_TRUE(other.Send(
      "GET /tolvane/dld.php HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"));
  EXPECT_EQ(other.ReadAll().rfind("HTTP/1.1 413", 0), 0u);
}

TEST_F(RequestLimitsTest, ACompressedBodyIsBoundedByItsDecompressedSize) {
  // A small gzip body that inflates to 128 times the limit.
  const std::string bomb = Gzip(std::string(kLimit * 128, ' '));
  ASSERT_LT(bomb.size(), kLimit);
  {
    RawClient c(server_->Port());
    ASSERT_TRUE(c.Send(Post("/receiver", "Content-Encoding: gzip\r\n", bomb)));
    const std::string reply = c.ReadAll();
    EXPECT_TRUE(reply.empty() || reply.rfind("HTTP/1.1 413", 0) == 0) << reply.substr(0, 200);
  }
  ExpectUpAndUntouched();

  // A compressed batch within the limit is taken as any other.
  RawClient c(server_->Port());
  ASSERT_TRUE(c.Send(Post("/receiver", "Content-Encoding: gzip\r\nConnection: close\r\n",
                          Gzip(R"({"app_id":"a","events":[{"event_id":"e1"}]})"))));
  EXPECT_EQ(c.ReadAll().rfind("HTTP/1.1 200", 0), 0u);
  EXPECT_EQ(server_->Receiver().Events().size(), 1u);
}

TEST_F(RequestLimitsTest, ABatchNestedTooDeepIsRefusedAndTheServerStaysUp) {
  const std::string deep = R"({"events":[{"event_id":"x","p":)" + std::string(30000, '[') +
                           std::string(30000, ']') + "}]}";
  RawClient c(server_->Port());
  ASSERT_TRUE(c.Send(Post("/receiver", "Connection: close\r\n", deep)));
  EXPECT_EQ(c.ReadAll().rfind("HTTP/1.1 400", 0), 0u);
  ExpectUpAndUntouched();
}

}  // namespace
