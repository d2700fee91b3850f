// The WebSocket client on Boost.Asio and Beast's HTTP parser, with frames of its own
// (WebSocketFrames.h). Beast is slow to compile, so all of it stays in this one file behind
// WebSocket.h.
//
// Sections:
//   1. URL parsing
//   2. The hub: I/O thread, event queue, frame service
//   3. Connections: one template for ws:// and wss://
//   4. WebSocket: the main-thread face of a connection
//
// Threads: a connection's stream is touched only on the hub's I/O thread (or after that thread
// has ended). `owner`, `hub` and `closeDelivered` are touched only on the main thread. The two
// meet in the hub's queue (I/O -> main), in a connection's outgoing bytes under the hub's send
// lock (main -> I/O) and in asio::post (main -> I/O).

#include "platform/net/WebSocket.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>

#include <sched.h>
#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/engine/Console.h"
#include "platform/engine/Context.h"
#include "platform/engine/FrameServices.h"
#include "platform/net/WebSocketFrames.h"
#include "platform/net/WebSocketOpMemory.h"

namespace net {

namespace beast = boost::beast;
namespace asio = boost::asio;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// ---------------------------------------------------------------------------------------------
// 1. URL parsing

namespace {

struct WsUrl {
  bool secure = false;
  std::string host;        // without brackets
  std::string port;        // digits
  std::string hostHeader;  // host[:port], brackets kept for IPv6
  std::string target;      // path and query, at least "/"
};

std::optional<WsUrl> ParseUrl(const std::string& url, std::string& error) {
  for (char c : url) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) {
      error = "the URL holds a space or a control character";
      return std::nullopt;
    }
  }
  WsUrl out;
  std::string_view rest(url);
  auto startsWithNoCase = [&](std::string_view prefix) {
    if (rest.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(rest[i])) != prefix[i]) return false;
    return true;
  };
  if (startsWithNoCase("wss://")) {
    out.secure = true;
    rest.remove_prefix(6);
  } else if (startsWithNoCase("ws://")) {
    rest.remove_prefix(5);
  } else {
    error = "the URL is not ws:// or wss://";
    return std::nullopt;
  }
  size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  std::string_view tail = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  if (size_t hash = tail.find('#'); hash != std::string_view::npos) tail = tail.substr(0, hash);
  if (authority.find('@') != std::string_view::npos) {
    error = "user information in a WebSocket URL is not supported";
    return std::nullopt;
  }
  std::string_view host = authority;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) {
      error = "unterminated IPv6 address in the URL";
      return std::nullopt;
    }
    host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') {
        error = "malformed host in the URL";
        return std::nullopt;
      }
      port = after.substr(1);
    }
  } else if (size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) {
    error = "the URL has no host";
    return std::nullopt;
  }
  bool explicitPort = !port.empty();
  if (explicitPort) {
    unsigned value = 0;
    for (char c : port) {
      if (c < '0' || c > '9' || value > 65535) {
        error = "malformed port in the URL";
        return std::nullopt;
      }
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) {
      error = "port out of range in the URL";
      return std::nullopt;
    }
  }
  out.host = std::string(host);
  out.port = explicitPort ? std::string(port) : std::string(out.secure ? "443" : "80");
  bool ipv6 = out.host.find(':') != std::string::npos;
  out.hostHeader = ipv6 ? "[" + out.host + "]" : out.host;
  if (explicitPort) out.hostHeader += ":" + out.port;
  out.target = tail.empty() ? "/" : std::string(tail);
  if (out.target.front() == '?') out.target.insert(out.target.begin(), '/');
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 2. The hub

namespace detail {

struct QueuedEvent {
  enum class Kind { Open, Message, Error, Close };
  std::shared_ptr<WebSocketConnection> connection;
  Kind kind = Kind::Open;
  WebSocketMessage message;
  std::string text;  // error text or close reason
  uint16_t code = 0;
};

// The end of one queued data frame in a connection's outgoing bytes, and its payload size:
// what bufferedAmount gives back once the socket has taken the frame.
struct FrameMark {
  size_t end = 0;
  size_t payload = 0;
};

// What both connection kinds offer the hub and the main thread.
struct WebSocketConnection : std::enable_shared_from_this<WebSocketConnection> {
  virtual ~WebSocketConnection() = default;

  // I/O thread.
  virtual void Start() = 0;
  // Writes the frames queued in `outPending`, unless a write is under way (it takes them next).
  virtual void Flush() = 0;
  virtual void StartClose(uint16_t code, std::string reason) = 0;
  // After the I/O thread has ended: frees the stream while the io_context still exists.
  virtual void DropIo() = 0;
  // Reads again after the main thread drained what stopped them.
  virtual void ResumeRead() {}

  // Main thread.
  WebSocketHub* hub = nullptr;
  WebSocket* owner = nullptr;
  bool closeDelivered = false;
  bool closeRequested = false;

  // Under the hub's send lock: frames framed and masked by Send* (and control frames of the I/O
  // thread) not yet taken for writing, whether the connection is in the hub's list of ones to
  // flush, whether it takes no more messages (finished), and the mask generator.
  std::vector<uint8_t> outPending;
  std::vector<FrameMark> outMarks;
  bool outListed = false;
  bool outClosed = false;
  uint64_t maskState = 0;
  uint32_t NextMask() {
    // splitmix64, seeded from the system's random bytes per connection.
    uint64_t z = (maskState += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
  }

  // Any thread.
  std::atomic<size_t> buffered{0};
  // Received bytes in the hub's queue, and whether reading stopped on them: whoever clears
  // `readPaused` (the I/O thread on seeing the count fall, the main thread on draining)
  // restarts the read, so a drain racing the pause is never lost.
  std::atomic<size_t> queued{0};
  std::atomic<bool> readPaused{false};
  size_t maxQueued = SIZE_MAX;
};

}  // namespace detail

class WebSocketHub {
 public:
  WebSocketHub() {
    frameService_ = engine::FrameServices::Add("websocket", [this] { Drain(); });
  }

  ~WebSocketHub() {
    frameService_.Unsubscribe();
    if (thread_.joinable()) {
      work_.reset();
      io_->stop();
      thread_.join();
    }
    for (auto& weak : connections_) {
      if (auto connection = weak.lock()) {
        connection->DropIo();
        connection->hub = nullptr;
      }
    }
    connections_.clear();
    {
      std::lock_guard lock(mutex_);
      queue_.clear();
    }
    ioBatch_.clear();
    ready_.clear();
    flushing_.clear();
    // Handlers still queued in the io_context hold connections; they go with it.
    io_.reset();
  }

  WebSocketHub(const WebSocketHub&) = delete;
  WebSocketHub& operator=(const WebSocketHub&) = delete;

  // The io_context; the I/O thread starts on first use. Main thread.
  asio::io_context& io() {
    if (!thread_.joinable()) {
      io_.emplace(1);
      work_.emplace(asio::make_work_guard(*io_));
      thread_ = std::thread([this] { RunIo(); });
    }
    return *io_;
  }

  void Register(const std::shared_ptr<detail::WebSocketConnection>& connection) {
    std::erase_if(connections_, [](const auto& weak) { return weak.expired(); });
    connections_.push_back(connection);
    ++live_;
  }

  // Main thread (a connection that never reaches the I/O thread).
  void Push(detail::QueuedEvent event) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(event));
    Announce();
  }

  // I/O thread: events wait in a batch handed over once the handlers that are ready have run
  // (or the batch is large), one lock and at most one wake-up for many messages.
  void PushFromIo(detail::QueuedEvent event) {
    ioBatch_.push_back(std::move(event));
    if (ioBatch_.size() >= kBatch) FlushIo();
  }

  // Main thread: one message, framed and masked straight into the connection's outgoing bytes
  // (the only copy). The I/O thread writes everything queued for a connection in one write, in
  // order (a close frame goes after them); only a thread asleep in the io_context is woken by a
  // post, once for a batch.
  void Send(const std::shared_ptr<detail::WebSocketConnection>& connection, detail::Opcode opcode,
            std::span<const uint8_t> data) {
    bool wake = false;
    {
      std::lock_guard lock(sendMutex_);
      detail::WebSocketConnection& c = *connection;
      // The I/O thread has finished it; onClose is on its way.
      if (c.outClosed) return;
      detail::AppendFrame(c.outPending, opcode, data, c.NextMask());
      c.outMarks.push_back({c.outPending.size(), data.size()});
      c.buffered += data.size();
      if (!c.outListed) {
        c.outListed = true;
        ready_.push_back(connection);
      }
      wake = !sendsWaiting_.exchange(true) && ioSleeping_.load();
    }
    if (wake) asio::post(io(), [this] { WriteSends(); });
  }

  // The lock of every connection's outgoing bytes.
  std::mutex& sendMutex() { return sendMutex_; }

  // Main thread.
  void Drain() {
    if (draining_ || !pending_.load(std::memory_order_acquire)) return;
    draining_ = true;
    {
      std::lock_guard lock(mutex_);
      delivering_.swap(queue_);
      pending_.store(false, std::memory_order_relaxed);
    }
    for (size_t i = 0; i < delivering_.size(); ++i) Deliver(delivering_[i]);
    // Message buffers go back to the I/O thread for the next messages, so a steady exchange
    // allocates nothing per message on either side.
    for (auto& event : delivering_) {
      std::vector<uint8_t>& data = event.message.data;
      if (data.capacity() > 0 && data.capacity() <= kSpareBytes &&
          returning_.size() < kSpareBuffers)
        returning_.push_back(std::move(data));
    }
    delivering_.clear();
    if (!returning_.empty()) {
      std::lock_guard lock(mutex_);
      for (auto& data : returning_)
        if (spare_.size() < kSpareBuffers) spare_.push_back(std::move(data));
    }
    returning_.clear();
    draining_ = false;
  }

  // I/O thread: an empty buffer for the next message, one the main thread gave back if any.
  std::vector<uint8_t> SpareBuffer() {
    if (ioSpare_.empty()) {
      std::lock_guard lock(mutex_);
      ioSpare_.swap(spare_);
    }
    if (ioSpare_.empty()) return {};
    std::vector<uint8_t> data = std::move(ioSpare_.back());
    ioSpare_.pop_back();
    data.clear();
    return data;
  }

  void Wait(std::chrono::microseconds timeout) {
    // A short spin first: a reply on loopback usually arrives within microseconds, and
    // sleeping on the condition variable costs a wake-up on each side. It counts rounds
    // rather than reading the clock, which would cost as much as the check it waits on.
    if (timeout.count() <= 0) return;
    for (int i = 0; i < kWaitSpins; ++i) {
      if (pending_.load(std::memory_order_acquire)) return;
      CpuRelax();
    }
    std::unique_lock lock(mutex_);
    waiting_ = true;
    wake_.wait_for(lock, timeout, [this] { return !queue_.empty(); });
    waiting_ = false;
  }

  size_t Live() const { return live_; }

 private:
  // Rounds of spinning before a thread blocks. A round gives the core away (sched_yield)
  // rather than burning it: on a busy machine the peer's thread or ours may be the one waiting
  // for it, and a spinner that holds the core delays the reply it waits for.
  static constexpr int kWaitSpins = 2048;
  // Empty polls of the I/O thread before it blocks (each one asks the kernel for events).
  static constexpr int kIdlePolls = 256;
  static constexpr size_t kBatch = 64;
  // Message buffers kept for reuse, and the largest kept (at most 1 MiB in all).
  static constexpr size_t kSpareBuffers = 128;
  static constexpr size_t kSpareBytes = 8 * 1024;

  static void CpuRelax() { sched_yield(); }

  // Under mutex_.
  void Announce() {
    pending_.store(true, std::memory_order_release);
    if (waiting_) wake_.notify_one();
  }

  // I/O thread.
  void FlushIo() {
    if (ioBatch_.empty()) return;
    std::lock_guard lock(mutex_);
    if (queue_.empty()) {
      queue_.swap(ioBatch_);
    } else {
      for (auto& event : ioBatch_) queue_.push_back(std::move(event));
      ioBatch_.clear();
    }
    Announce();
  }

  void WriteSends() {
    {
      std::lock_guard lock(sendMutex_);
      flushing_.swap(ready_);
      for (auto& connection : flushing_) connection->outListed = false;
      sendsWaiting_.store(false);
    }
    for (auto& connection : flushing_) connection->Flush();
    flushing_.clear();
  }

  // Runs handlers until stop, writing the queued sends and handing over the batch of events
  // each time round. After activity the thread keeps polling for a while before it blocks: a
  // game exchanges messages in bursts, and waking a blocked thread costs more than the round
  // trip on a fast link.
  void RunIo() {
    int idle = 0;
    for (;;) {
      try {
        while (!io_->stopped()) {
          if (sendsWaiting_.load(std::memory_order_relaxed)) WriteSends();
          size_t ran = io_->poll();
          FlushIo();
          if (ran > 0) {
            idle = 0;
            continue;
          }
          if (io_->stopped()) break;
          if (++idle < kIdlePolls) {
            CpuRelax();
            continue;
          }
          idle = 0;
          ioSleeping_.store(true);
          if (sendsWaiting_.load()) {
            ioSleeping_.store(false);
            continue;
          }
          io_->run_one();
          ioSleeping_.store(false);
          FlushIo();
        }
        return;
      } catch (const std::exception&) {
        // A handler of ours does not throw; if Beast does, the connection it belonged to has
        // already reported its failure. Keep serving the others.
      }
    }
  }

  void Deliver(detail::QueuedEvent& event) {
    detail::WebSocketConnection& connection = *event.connection;
    using Kind = detail::QueuedEvent::Kind;
    if (event.kind == Kind::Message) Drained(event.connection, event.message.data.size());
    if (connection.closeDelivered) return;
    if (event.kind == Kind::Close) {
      connection.closeDelivered = true;
      --live_;
    }
    WebSocket* ws = connection.owner;
    if (!ws) return;
    switch (event.kind) {
      case Kind::Open:
        if (ws->state_ == WebSocketState::Connecting) ws->state_ = WebSocketState::Open;
        ws->onOpen();
        break;
      case Kind::Message:
        ws->onMessage(event.message);
        break;
      case Kind::Error:
        ws->onError(event.text);
        break;
      case Kind::Close:
        ws->state_ = WebSocketState::Closed;
        ws->onClose(event.code, event.text);
        break;
    }
  }

  void Drained(const std::shared_ptr<detail::WebSocketConnection>& connection, size_t bytes) {
    size_t left = connection->queued.fetch_sub(bytes) - bytes;
    if (left < connection->maxQueued && connection->readPaused.load() &&
        connection->readPaused.exchange(false))
      asio::post(*io_, [connection] { connection->ResumeRead(); });
  }

  std::optional<asio::io_context> io_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<detail::QueuedEvent> queue_;
  std::atomic<bool> pending_{false};
  std::vector<std::vector<uint8_t>> spare_;  // under mutex_: buffers given back
  // Main thread.
  std::vector<detail::QueuedEvent> delivering_;
  std::vector<std::vector<uint8_t>> returning_;
  std::vector<std::vector<uint8_t>> ioSpare_;  // I/O thread
  bool waiting_ = false;                       // under mutex_: the main thread sleeps in Wait
  std::vector<detail::QueuedEvent> ioBatch_;   // I/O thread
  std::mutex sendMutex_;
  std::vector<std::shared_ptr<detail::WebSocketConnection>> ready_;  // under sendMutex_
  // Sends are queued; the I/O thread blocks in the io_context. Each side sets its own flag and
  // then reads the other's, so a send never waits on a sleeping thread that did not see it.
  std::atomic<bool> sendsWaiting_{false};
  std::atomic<bool> ioSleeping_{false};
  std::vector<std::shared_ptr<detail::WebSocketConnection>> flushing_;  // I/O thread
  bool draining_ = false;
  size_t live_ = 0;
  std::vector<std::weak_ptr<detail::WebSocketConnection>> connections_;
  engine::Subscription frameService_;

  friend class WebSocket;
};

engine::Owned<WebSocketHub> NewWebSocketHub() {
  return engine::MakeOwned(new WebSocketHub);
}

// ---------------------------------------------------------------------------------------------
// 3. Connections

namespace {

using PlainStream = beast::tcp_stream;
using SecureStream = beast::ssl_stream<beast::tcp_stream>;

constexpr size_t kReadBytes = 64 * 1024;

std::string Base64(const unsigned char* data, size_t size) {
  std::string out(4 * ((size + 2) / 3), '\0');
  int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
  out.resize(static_cast<size_t>(n));
  return out;
}

// The Sec-WebSocket-Accept a server answers `key` with.
std::string AcceptFor(const std::string& key) {
  const std::string text = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha1(), nullptr)) return {};
  return Base64(digest, size);
}

// One connection: Asio (and OpenSSL for wss://) carry the bytes, Beast's HTTP parser reads the
// upgrade answer, and the frames are ours (WebSocketFrames.h), so that all queued messages go
// out in one write and one read decodes every frame it brought in.
template <bool Secure>
class Session final : public detail::WebSocketConnection {
 public:
  using Stream = std::conditional_t<Secure, SecureStream, PlainStream>;

  Session(WebSocketHub& hub, WsUrl url, WebSocketOptions options)
      : hub_(hub),
        url_(std::move(url)),
        options_(std::move(options)),
        reader_(options_.maxMessageBytes) {
    maxQueued = std::max<size_t>(options_.maxQueuedBytes, 1);
  }

  void Init(asio::io_context& io) {
    unsigned char random[24];
    if (RAND_bytes(random, sizeof random) != 1)
      setupError_ = "no random bytes for the WebSocket key";
    key_ = Base64(random, 16);
    std::memcpy(&maskState, random + 16, 8);
    if constexpr (Secure) {
      io_.emplace(io, asio::ssl::context(asio::ssl::context::tls_client));
      asio::ssl::context& ssl = io_->ssl;
      beast::error_code ec;
      ssl.set_default_verify_paths(ec);
      if (!options_.extraCaFile.empty()) {
        ssl.load_verify_file(options_.extraCaFile, ec);
        if (ec)
          setupError_ = "cannot load the CA file " + options_.extraCaFile + ": " + ec.message();
      }
      ssl.set_verify_mode(asio::ssl::verify_peer);
      io_->stream.emplace(io, ssl);
    } else {
      io_.emplace(io);
      io_->stream.emplace(io);
    }
  }

  void Start() override {
    if (!setupError_.empty()) return Fail(setupError_);
    auto self = Self();
    io_->resolver.async_resolve(url_.host, url_.port,
                                [self](beast::error_code ec, tcp::resolver::results_type results) {
                                  self->OnResolved(ec, std::move(results));
                                });
  }

  void Flush() override {
    if (open_) StartWrite();
  }

  void StartClose(uint16_t code, std::string reason) override {
    if (finished_ || closing_ || !io_) return;
    if (!open_) {
      // Abandon the attempt: the pending step fails, which reports 1006. The socket is closed,
      // not only cancelled: the handshake is several reads and writes, and a cancel landing
      // between two of them would leave the next one waiting on the peer.
      abandoned_ = true;
      io_->resolver.cancel();
      beast::error_code ignored;
      beast::get_lowest_layer(*io_->stream).socket().close(ignored);
      return;
    }
    closing_ = true;
    // After the messages queued before it; a peer that reads nothing must not hold it open.
    QueueClose(code, reason);
    ArmCloseTimer();
    // Reading stopped on a full queue must go on to the peer's answer.
    if (readPaused.exchange(false)) Process();
    StartWrite();
  }

  void DropIo() override { io_.reset(); }

  void ResumeRead() override {
    if (!io_ || finished_ || reading_) return;
    Process();
  }

 private:
  struct Io {
    template <class... Args>
    explicit Io(asio::io_context& io, Args&&... args)
        : resolver(io), closeTimer(io), ssl(std::forward<Args>(args)...) {}
    tcp::resolver resolver;
    asio::steady_timer closeTimer;
    // Secure streams refer to it, so it is declared before them.
    std::conditional_t<Secure, asio::ssl::context, char> ssl;
    std::optional<Stream> stream;
    beast::flat_buffer handshake;
    http::request<http::empty_body> request;
    std::optional<http::response_parser<http::empty_body>> response;
  };

  std::shared_ptr<Session> Self() { return std::static_pointer_cast<Session>(shared_from_this()); }

  // What frames are read from and written to once open: the TLS stream, or the bare socket (the
  // stream's time-outs ended with the handshake, and its operations allocate each time).
  auto& Transport() {
    if constexpr (Secure)
      return *io_->stream;
    else
      return io_->stream->socket();
  }

  void OnResolved(beast::error_code ec, tcp::resolver::results_type results) {
    if (!io_) return;
    if (ec || abandoned_) return Fail(Stage("resolve", ec));
    auto& tcpStream = beast::get_lowest_layer(*io_->stream);
    // Connect, TLS and the upgrade together.
    tcpStream.expires_after(options_.connectTimeout);
    auto self = Self();
    tcpStream.async_connect(
        results, [self](beast::error_code e, const tcp::endpoint&) { self->OnConnected(e); });
  }

  void OnConnected(beast::error_code ec) {
    if (!io_) return;
    if (ec || abandoned_) return Fail(Stage("connect", ec));
    beast::error_code ignored;
    // Small messages of an interactive protocol go out at once.
    beast::get_lowest_layer(*io_->stream).socket().set_option(tcp::no_delay(true), ignored);
    auto self = Self();
    if constexpr (Secure) {
      auto& tls = *io_->stream;
      beast::error_code parseError;
      asio::ip::make_address(url_.host, parseError);
      if (parseError && !SSL_set_tlsext_host_name(tls.native_handle(), url_.host.c_str()))
        return Fail("TLS: cannot set the server name");
      tls.set_verify_callback(asio::ssl::host_name_verification(url_.host));
      tls.async_handshake(asio::ssl::stream_base::client,
                          [self](beast::error_code e) { self->OnTlsDone(e); });
    } else {
      OnTlsDone({});
    }
  }

  void OnTlsDone(beast::error_code ec) {
    if (!io_) return;
    if (ec || abandoned_) return Fail(Stage("TLS handshake", ec));
    http::request<http::empty_body>& req = io_->request;
    req.method(http::verb::get);
    req.target(url_.target);
    req.version(11);
    req.set(http::field::host, url_.hostHeader);
    req.set(http::field::upgrade, "websocket");
    req.set(http::field::connection, "Upgrade");
    req.set(http::field::sec_websocket_key, key_);
    req.set(http::field::sec_websocket_version, "13");
    req.set(http::field::user_agent, "korvo-websocket");
    auto self = Self();
    http::async_write(*io_->stream, req,
                      [self](beast::error_code e, size_t) { self->OnRequestSent(e); });
  }

  void OnRequestSent(beast::error_code ec) {
    if (!io_) return;
    if (ec || abandoned_) return Fail(Stage("handshake", ec));
    // Only the header: what follows a 101 is frames.
    io_->response.emplace();
    auto self = Self();
    http::async_read_header(*io_->stream, io_->handshake, *io_->response,
                            [self](beast::error_code e, size_t) { self->OnUpgraded(e); });
  }

  void OnUpgraded(beast::error_code ec) {
    if (!io_) return;
    if (ec || abandoned_) return Fail(Stage("handshake", ec));
    const auto& res = io_->response->get();
    if (res.result() != http::status::switching_protocols)
      return Fail("handshake: the server answered " + std::to_string(res.result_int()) + " " +
                  std::string(res.reason()));
    if (!beast::iequals(res[http::field::upgrade], "websocket") ||
        !http::token_list(res[http::field::connection]).exists("upgrade"))
      return Fail("handshake: the server did not upgrade the connection to WebSocket");
    if (res[http::field::sec_websocket_accept] != AcceptFor(key_))
      return Fail("handshake: the server's Sec-WebSocket-Accept does not match the key");
    beast::get_lowest_layer(*io_->stream).expires_never();
    // Frames the server sent right behind its answer.
    auto rest = io_->handshake.cdata();
    readBuffer_.resize(std::max(kReadBytes, rest.size()));
    std::memcpy(readBuffer_.data(), rest.data(), rest.size());
    rdEnd_ = rest.size();
    io_->handshake = beast::flat_buffer();
    io_->response.reset();
    open_ = true;
    Push(detail::QueuedEvent::Kind::Open);
    Process();
    StartWrite();
  }

  // Decodes every complete frame in the read buffer, then reads on, unless the messages queued
  // for the main thread reached their bound.
  void Process() {
    for (;;) {
      if (readerEnded_) {
        rdBegin_ = rdEnd_ = 0;
        return ReadNext();
      }
      std::span<const uint8_t> input(readBuffer_.data() + rdBegin_, rdEnd_ - rdBegin_);
      const auto kind = reader_.Next(input);
      rdBegin_ = rdEnd_ - input.size();
      using Kind = detail::FrameReader::Kind;
      switch (kind) {
        case Kind::NeedMore:
          rdBegin_ = rdEnd_ = 0;
          return ReadNext();
        case Kind::Message: {
          // Messages behind our close frame are not delivered.
          if (closing_ || finished_) {
            reader_.TakeMessage(std::move(scratch_)).swap(scratch_);
            continue;
          }
          detail::QueuedEvent event;
          event.connection = shared_from_this();
          event.kind = detail::QueuedEvent::Kind::Message;
          event.message.binary = reader_.binary();
          event.message.data = reader_.TakeMessage(hub_.SpareBuffer());
          // Counted before the main thread can see (and uncount) it.
          queued += event.message.data.size();
          hub_.PushFromIo(std::move(event));
          if (queued.load() < maxQueued) continue;
          readPaused.store(true);
          if (queued.load() < maxQueued && readPaused.exchange(false)) continue;
          return;
        }
        case Kind::Ping:
          if (!closeSent_) {
            QueueControl(detail::Opcode::Pong, reader_.control());
            StartWrite();
          }
          continue;
        case Kind::Pong:
          continue;
        case Kind::Close:
          readerEnded_ = true;
          OnPeerClose();
          continue;
        case Kind::Fail:
          readerEnded_ = true;
          OnProtocolFail();
          continue;
      }
    }
  }

  void ReadNext() {
    if (reading_ || !io_ || socketClosed_) return;
    reading_ = true;
    auto self = Self();
    Transport().async_read_some(
        asio::buffer(readBuffer_.data() + rdEnd_, readBuffer_.size() - rdEnd_),
        detail::WithMemory(
            readMemory_, [self](beast::error_code ec, size_t bytes) { self->OnRead(ec, bytes); }));
  }

  void OnRead(beast::error_code ec, size_t bytes) {
    reading_ = false;
    if (!io_) return;
    if (ec) {
      // The end of a closing handshake, or of a socket closed here.
      if (finished_) return CloseSocket();
      return Fail(Stage(closing_ ? "close" : "read", ec));
    }
    rdEnd_ += bytes;
    Process();
  }

  void OnPeerClose() {
    const uint16_t code = reader_.closeCode();
    if (!closeSent_) {
      // Answered with the same code (none for none); nothing queued goes out after it.
      DropQueued();
      QueueClose(code == kCloseNoStatus ? 0 : code, {});
    }
    Finish(code, reader_.closeReason());
    StartWrite();
  }

  void OnProtocolFail() {
    Push(detail::QueuedEvent::Kind::Error, "read: " + reader_.failText());
    const uint16_t code = reader_.failCode();
    if (!closeSent_) {
      DropQueued();
      QueueClose(code, {});
    }
    Finish(code, {});
    StartWrite();
  }

  // Frames written by the I/O thread itself, behind what is queued.
  void QueueControl(detail::Opcode opcode, std::span<const uint8_t> payload) {
    std::lock_guard lock(hub_.sendMutex());
    detail::AppendFrame(outPending, opcode, payload, NextMask());
  }

  void QueueClose(uint16_t code, const std::string& reason) {
    closeSent_ = true;
    std::lock_guard lock(hub_.sendMutex());
    detail::AppendCloseFrame(outPending, code, reason, NextMask());
  }

  // Queued messages not yet taken for writing are dropped; later sends too.
  void DropQueued() {
    std::lock_guard lock(hub_.sendMutex());
    size_t dropped = 0;
    for (const auto& mark : outMarks) dropped += mark.payload;
    buffered -= dropped;
    outPending.clear();
    outMarks.clear();
    outClosed = true;
  }

  // One write at a time, of everything queued when it starts.
  void StartWrite() {
    if (writing_ || !io_ || socketClosed_) return;
    if (written_ == writeBuffer_.size()) {
      writeBuffer_.clear();
      writeMarks_.clear();
      written_ = 0;
      marksDone_ = 0;
      {
        std::lock_guard lock(hub_.sendMutex());
        writeBuffer_.swap(outPending);
        writeMarks_.swap(outMarks);
      }
      if (writeBuffer_.empty()) return WritesDone();
    }
    writing_ = true;
    auto self = Self();
    Transport().async_write_some(
        asio::buffer(writeBuffer_.data() + written_, writeBuffer_.size() - written_),
        detail::WithMemory(writeMemory_, [self](beast::error_code ec, size_t bytes) {
          self->OnWritten(ec, bytes);
        }));
  }

  void OnWritten(beast::error_code ec, size_t bytes) {
    writing_ = false;
    if (!io_) return;
    written_ += bytes;
    size_t sent = 0;
    for (; marksDone_ < writeMarks_.size() && writeMarks_[marksDone_].end <= written_; ++marksDone_)
      sent += writeMarks_[marksDone_].payload;
    if (sent) buffered -= sent;
    if (ec) {
      if (finished_) return CloseSocket();
      return Fail(Stage("write", ec));
    }
    StartWrite();
  }

  // Nothing left to write: a finished closing handshake ends the connection. A plain one tells
  // the peer it is done and reads up to its end, so the peer never meets a reset before it has
  // read our close frame; a TLS one closes at once (its peer waits for nothing more).
  void WritesDone() {
    if (!finished_ || !closeSent_ || socketClosed_) return;
    if constexpr (Secure) {
      CloseSocket();
    } else {
      if (shutdownSent_) return;
      shutdownSent_ = true;
      beast::error_code ignored;
      beast::get_lowest_layer(*io_->stream).socket().shutdown(tcp::socket::shutdown_send, ignored);
      ReadNext();
    }
  }

  void ArmCloseTimer() {
    io_->closeTimer.expires_after(options_.connectTimeout);
    auto self = Self();
    io_->closeTimer.async_wait([self](beast::error_code ec) {
      if (ec || !self->io_) return;
      if (!self->finished_) return self->Fail("close: timed out");
      self->CloseSocket();
    });
  }

  void CloseSocket() {
    if (socketClosed_ || !io_) return;
    socketClosed_ = true;
    beast::error_code ignored;
    beast::get_lowest_layer(*io_->stream).socket().close(ignored);
    io_->closeTimer.cancel();
  }

  static std::string Stage(const char* stage, beast::error_code ec) {
    if (ec == beast::error::timeout) return std::string(stage) + ": timed out";
    return std::string(stage) + ": " + ec.message();
  }

  void Push(detail::QueuedEvent::Kind kind, std::string text = {}, uint16_t code = 0) {
    detail::QueuedEvent event;
    event.connection = shared_from_this();
    event.kind = kind;
    event.text = std::move(text);
    event.code = code;
    hub_.PushFromIo(std::move(event));
  }

  void Fail(std::string error, uint16_t code = kCloseAbnormal) {
    if (finished_) return CloseSocket();
    if (!abandoned_) Push(detail::QueuedEvent::Kind::Error, std::move(error));
    Finish(code, {});
    CloseSocket();
  }

  // Reports the end (once); the count of bytes waiting is settled before onClose. What the
  // socket has not taken stays unwritten unless a close frame is behind it.
  void Finish(uint16_t code, std::string reason) {
    if (finished_) return;
    finished_ = true;
    {
      std::lock_guard lock(hub_.sendMutex());
      size_t left = 0;
      for (const auto& mark : outMarks) left += mark.payload;
      for (size_t i = marksDone_; i < writeMarks_.size(); ++i) left += writeMarks_[i].payload;
      buffered -= left;
      outMarks.clear();
      marksDone_ = writeMarks_.size();
      outClosed = true;
    }
    if (io_ && !socketClosed_ && closeSent_) ArmCloseTimer();
    Push(detail::QueuedEvent::Kind::Close, std::move(reason), code);
  }

  WebSocketHub& hub_;
  WsUrl url_;
  WebSocketOptions options_;
  std::string setupError_;
  std::string key_;
  std::optional<Io> io_;
  detail::FrameReader reader_;
  std::vector<uint8_t> scratch_;
  detail::OpMemory readMemory_;
  detail::OpMemory writeMemory_;
  // Received bytes not yet decoded: [rdBegin_, rdEnd_).
  std::vector<uint8_t> readBuffer_;
  size_t rdBegin_ = 0;
  size_t rdEnd_ = 0;
  // The write under way: its bytes, how many the socket took, and its frames.
  std::vector<uint8_t> writeBuffer_;
  std::vector<detail::FrameMark> writeMarks_;
  size_t written_ = 0;
  size_t marksDone_ = 0;
  bool open_ = false;
  bool reading_ = false;
  bool writing_ = false;
  bool closing_ = false;      // Close was called
  bool closeSent_ = false;    // a close frame is queued or written
  bool readerEnded_ = false;  // the peer's close frame, or its breach of the protocol
  bool shutdownSent_ = false;
  bool socketClosed_ = false;
  bool abandoned_ = false;
  bool finished_ = false;
};

// A connection that failed before it started (bad URL): it only reports.
class FailedConnection final : public detail::WebSocketConnection {
 public:
  FailedConnection(WebSocketHub& hub, std::string error) : hub_(hub), error_(std::move(error)) {}
  void Start() override {
    detail::QueuedEvent event;
    event.connection = shared_from_this();
    event.kind = detail::QueuedEvent::Kind::Error;
    event.text = error_;
    hub_.Push(std::move(event));
    detail::QueuedEvent close;
    close.connection = shared_from_this();
    close.kind = detail::QueuedEvent::Kind::Close;
    close.code = kCloseAbnormal;
    hub_.Push(std::move(close));
  }
  void Flush() override {}
  void StartClose(uint16_t, std::string) override {}
  void DropIo() override {}

 private:
  WebSocketHub& hub_;
  std::string error_;
};

WebSocketHub& CurrentHub() {
  return engine::Context::Current().webSockets();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 4. WebSocket

WebSocket::WebSocket(Key, std::string url, std::shared_ptr<detail::WebSocketConnection> connection)
    : url_(std::move(url)), connection_(std::move(connection)) {}

std::shared_ptr<WebSocket> WebSocket::Connect(const std::string& url,
                                              const WebSocketOptions& options) {
  KORVO_ASSERT_MAIN_THREAD("WebSocket::Connect");
  WebSocketHub& hub = CurrentHub();
  std::string error;
  std::optional<WsUrl> parsed = ParseUrl(url, error);
  std::shared_ptr<detail::WebSocketConnection> connection;
  if (!parsed) {
    connection = std::make_shared<FailedConnection>(hub, "WebSocket " + url + ": " + error);
    hub.Register(connection);
    connection->hub = &hub;
    // Nothing to close: it never reaches the I/O thread.
    connection->closeRequested = true;
    // Delivered at the next Poll, like every other outcome.
    connection->Start();
  } else {
    asio::io_context& io = hub.io();
    if (parsed->secure) {
      auto session = std::make_shared<Session<true>>(hub, std::move(*parsed), options);
      session->Init(io);
      connection = session;
    } else {
      auto session = std::make_shared<Session<false>>(hub, std::move(*parsed), options);
      session->Init(io);
      connection = session;
    }
    connection->hub = &hub;
    hub.Register(connection);
    asio::post(io, [connection] { connection->Start(); });
  }
  auto ws = std::make_shared<WebSocket>(Key{}, url, connection);
  connection->owner = ws.get();
  return ws;
}

WebSocket::~WebSocket() {
  connection_->owner = nullptr;
  if (!connection_->closeDelivered) Close(kCloseGoingAway);
}

bool WebSocket::SendBinary(std::span<const uint8_t> data) {
  if (state_ != WebSocketState::Open || !connection_->hub) return false;
  connection_->hub->Send(connection_, detail::Opcode::Binary, data);
  return true;
}

bool WebSocket::SendText(std::string_view text) {
  if (state_ != WebSocketState::Open || !connection_->hub) return false;
  const auto* begin = reinterpret_cast<const uint8_t*>(text.data());
  connection_->hub->Send(connection_, detail::Opcode::Text, {begin, text.size()});
  return true;
}

void WebSocket::Close(uint16_t code, std::string reason) {
  if (connection_->closeRequested || connection_->closeDelivered || !connection_->hub) return;
  connection_->closeRequested = true;
  if (state_ != WebSocketState::Closed) state_ = WebSocketState::Closing;
  if (!detail::ValidCloseCode(code)) code = kCloseNormal;
  // A close frame's reason is at most 123 bytes.
  if (reason.size() > 123) reason.resize(123);
  // Sends queued before go first: the close frame is queued behind their frames.
  asio::post(connection_->hub->io(), [connection = connection_, code, reason = std::move(reason)] {
    connection->StartClose(code, reason);
  });
}

size_t WebSocket::bufferedAmount() const {
  return connection_->buffered.load();
}

void WebSocket::Poll() {
  CurrentHub().Drain();
}

void WebSocket::Wait(std::chrono::microseconds timeout) {
  CurrentHub().Wait(timeout);
}

size_t WebSocket::Live() {
  return CurrentHub().Live();
}

}  // namespace net
