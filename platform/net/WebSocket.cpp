// The WebSocket client on Boost.Beast. Beast is slow to compile, so all of it stays in this one
// file behind WebSocket.h.
//
// Sections:
//   1. URL parsing
//   2. The hub: I/O thread, event queue, frame service
//   3. Connections: one template for ws:// and wss://
//   4. WebSocket: the main-thread face of a connection
//
// Threads: a connection's Beast stream is touched only on the hub's I/O thread (or after that
// thread has ended). `owner`, `hub` and `closeDelivered` are touched only on the main thread.
// The two meet in the hub's queue (I/O -> main) and in asio::post (main -> I/O).

#include "platform/net/WebSocket.h"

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
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/engine/Console.h"
#include "platform/engine/Context.h"
#include "platform/engine/FrameServices.h"

namespace net {

namespace beast = boost::beast;
namespace asio = boost::asio;
namespace websocket = beast::websocket;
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

bool ValidCloseCode(uint16_t code) {
  if (code < 1000 || code > 4999) return false;
  // Reserved: never sent in a close frame.
  return code != 1004 && code != 1005 && code != 1006 && code != 1015 &&
         (code < 1016 || code >= 3000);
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

struct Outgoing {
  bool binary = true;
  std::vector<uint8_t> data;
};

// What both connection kinds offer the hub and the main thread.
struct WebSocketConnection : std::enable_shared_from_this<WebSocketConnection> {
  virtual ~WebSocketConnection() = default;

  // I/O thread.
  virtual void Start() = 0;
  virtual void Write(Outgoing message) = 0;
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
    sends_.clear();
    writing_.clear();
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

  // Main thread: one message to write. The I/O thread takes the queued sends in one batch each
  // time round its loop, in order (a close writes them first); only a thread asleep in the
  // io_context is woken by a post.
  void Send(const std::shared_ptr<detail::WebSocketConnection>& connection,
            detail::Outgoing message) {
    {
      std::lock_guard lock(sendMutex_);
      sends_.push_back({connection, std::move(message)});
      sendsWaiting_.store(true);
    }
    if (ioSleeping_.load()) asio::post(io(), [this] { WriteSends(); });
  }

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
    delivering_.clear();
    draining_ = false;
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
      writing_.swap(sends_);
      sendsWaiting_.store(false);
    }
    for (auto& send : writing_) send.connection->Write(std::move(send.message));
    writing_.clear();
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
  // Main thread.
  std::vector<detail::QueuedEvent> delivering_;
  bool waiting_ = false;                      // under mutex_: the main thread sleeps in Wait
  std::vector<detail::QueuedEvent> ioBatch_;  // I/O thread
  struct PendingSend {
    std::shared_ptr<detail::WebSocketConnection> connection;
    detail::Outgoing message;
  };
  std::mutex sendMutex_;
  std::vector<PendingSend> sends_;
  // Sends are queued; the I/O thread blocks in the io_context. Each side sets its own flag and
  // then reads the other's, so a send never waits on a sleeping thread that did not see it.
  std::atomic<bool> sendsWaiting_{false};
  std::atomic<bool> ioSleeping_{false};
  std::vector<PendingSend> writing_;  // I/O thread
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

using PlainStream = websocket::stream<beast::tcp_stream>;
using SecureStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

template <bool Secure>
class Session final : public detail::WebSocketConnection {
 public:
  using Stream = std::conditional_t<Secure, SecureStream, PlainStream>;

  Session(WebSocketHub& hub, WsUrl url, WebSocketOptions options)
      : hub_(hub), url_(std::move(url)), options_(std::move(options)) {
    maxQueued = std::max<size_t>(options_.maxQueuedBytes, 1);
  }

  void Init(asio::io_context& io) {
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
      io_->ws.emplace(io, ssl);
    } else {
      io_.emplace(io);
      io_->ws.emplace(io);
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

  void Write(detail::Outgoing message) override {
    if (finished_ || closing_ || !io_) {
      buffered -= message.data.size();
      return;
    }
    outbox_.push_back(std::move(message));
    if (!writing_) WriteNext();
  }

  void StartClose(uint16_t code, std::string reason) override {
    if (finished_ || closing_ || !io_) return;
    if (!open_) {
      // Abandon the attempt: the pending step fails, which reports 1006. The socket is closed,
      // not only cancelled: the handshake is several reads and writes inside the stream, and a
      // cancel landing between two of them would leave the next one waiting on the peer.
      abandoned_ = true;
      io_->resolver.cancel();
      beast::error_code ignored;
      beast::get_lowest_layer(*io_->ws).socket().close(ignored);
      return;
    }
    closeReason_ = websocket::close_reason(static_cast<websocket::close_code>(code), reason);
    closing_ = true;
    // Queued writes go first, and a peer that reads nothing must not hold the close open.
    io_->closeTimer.expires_after(options_.connectTimeout);
    auto self = Self();
    io_->closeTimer.async_wait([self](beast::error_code ec) {
      if (!ec && self->io_) self->Fail("close: timed out");
    });
    if (!writing_) SendClose();
  }

  void DropIo() override {
    outbox_.clear();
    io_.reset();
  }

  void ResumeRead() override {
    // A close in progress reads the peer's answer itself.
    if (!io_ || finished_ || closing_) return;
    ReadNext();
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
    std::optional<Stream> ws;
    beast::flat_buffer buffer;
  };

  std::shared_ptr<Session> Self() { return std::static_pointer_cast<Session>(shared_from_this()); }

  void OnResolved(beast::error_code ec, tcp::resolver::results_type results) {
    if (!io_) return;
    if (ec || abandoned_) return Fail(Stage("resolve", ec));
    auto& tcpStream = beast::get_lowest_layer(*io_->ws);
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
    beast::get_lowest_layer(*io_->ws).socket().set_option(tcp::no_delay(true), ignored);
    auto self = Self();
    if constexpr (Secure) {
      auto& tls = io_->ws->next_layer();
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
    Stream& ws = *io_->ws;
    beast::get_lowest_layer(ws).expires_never();
    websocket::stream_base::timeout timeout{};
    timeout.handshake_timeout = options_.connectTimeout;
    timeout.idle_timeout = websocket::stream_base::none();
    timeout.keep_alive_pings = false;
    ws.set_option(timeout);
    ws.read_message_max(options_.maxMessageBytes);
    // A close code outside 1000-4999 breaks the protocol, but the stream would answer it with
    // the same code: closing the socket first leaves the peer no invalid echo, and the read
    // that ends reports the violation.
    ws.control_callback([this](websocket::frame_type kind, beast::string_view) {
      if (kind != websocket::frame_type::close || !io_) return;
      uint16_t code = io_->ws->reason().code;
      if (code == websocket::close_code::none || (code >= 1000 && code <= 4999)) return;
      badCloseCode_ = code;
      beast::error_code ignored;
      beast::get_lowest_layer(*io_->ws).socket().close(ignored);
    });
    ws.auto_fragment(false);
    ws.set_option(websocket::stream_base::decorator([](websocket::request_type& req) {
      req.set(beast::http::field::user_agent, "korvo-websocket");
    }));
    auto self = Self();
    ws.async_handshake(url_.hostHeader, url_.target,
                       [self](beast::error_code e) { self->OnUpgraded(e); });
  }

  void OnUpgraded(beast::error_code ec) {
    if (!io_) return;
    if (ec || abandoned_) return Fail(Stage("handshake", ec));
    open_ = true;
    Push(detail::QueuedEvent::Kind::Open);
    ReadNext();
  }

  void ReadNext() {
    auto self = Self();
    io_->ws->async_read(io_->buffer,
                        [self](beast::error_code ec, size_t bytes) { self->OnRead(ec, bytes); });
  }

  void OnRead(beast::error_code ec, size_t bytes) {
    if (!io_) return;
    if (badCloseCode_) return FailBadCloseCode();
    if (ec == websocket::error::closed) {
      const websocket::close_reason& reason = io_->ws->reason();
      return Finish(PeerCloseCode(reason.code),
                    std::string(reason.reason.c_str(), reason.reason.size()));
    }
    if (ec) {
      // Our own close in progress ends the read; the close's completion reports.
      if (closing_ && ec == asio::error::operation_aborted) return;
      // The stream has sent the peer the matching close frame.
      if (ec == websocket::error::message_too_big) return Fail(Stage("read", ec), kCloseTooBig);
      if (ec == websocket::condition::protocol_violation)
        return Fail(Stage("read", ec), kCloseProtocolError);
      return Fail(Stage("read", ec));
    }
    detail::QueuedEvent event;
    event.connection = shared_from_this();
    event.kind = detail::QueuedEvent::Kind::Message;
    event.message.binary = io_->ws->got_binary();
    auto data = io_->buffer.cdata();
    const auto* begin = static_cast<const uint8_t*>(data.data());
    event.message.data.assign(begin, begin + bytes);
    io_->buffer.consume(bytes);
    // Counted before the main thread can see (and uncount) it.
    queued += bytes;
    hub_.PushFromIo(std::move(event));
    // A close in progress reads up to the peer's answer itself; a read of ours started beside
    // it can leave the two waiting on each other.
    if (closing_) return;
    if (queued.load() < maxQueued) return ReadNext();
    readPaused.store(true);
    if (queued.load() < maxQueued && readPaused.exchange(false)) ReadNext();
  }

  void WriteNext() {
    if (outbox_.empty()) {
      writing_ = false;
      if (closing_) SendClose();
      return;
    }
    writing_ = true;
    detail::Outgoing& front = outbox_.front();
    io_->ws->binary(front.binary);
    auto self = Self();
    io_->ws->async_write(asio::buffer(front.data),
                         [self](beast::error_code ec, size_t) { self->OnWritten(ec); });
  }

  void OnWritten(beast::error_code ec) {
    if (!io_) return;
    // Finish has already taken a finished connection's queue off the count.
    if (!finished_) buffered -= outbox_.front().data.size();
    outbox_.pop_front();
    if (finished_) {
      writing_ = false;
      return;
    }
    if (ec) {
      writing_ = false;
      return Fail(Stage("write", ec));
    }
    WriteNext();
  }

  void SendClose() {
    if (finished_ || closeSent_) return;
    closeSent_ = true;
    auto self = Self();
    io_->ws->async_close(closeReason_, [self](beast::error_code ec) { self->OnClosed(ec); });
  }

  void OnClosed(beast::error_code ec) {
    if (!io_) return;
    if (badCloseCode_) return FailBadCloseCode();
    if (ec) return Fail(Stage("close", ec));
    const websocket::close_reason& reason = io_->ws->reason();
    Finish(PeerCloseCode(reason.code), std::string(reason.reason.c_str(), reason.reason.size()));
  }

  // A close frame without a status code reports 1005, whether it opened the closing handshake
  // or answered ours.
  static uint16_t PeerCloseCode(uint16_t code) {
    return code == websocket::close_code::none ? kCloseNoStatus : code;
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
    if (finished_) return;
    if (!abandoned_) Push(detail::QueuedEvent::Kind::Error, std::move(error));
    Finish(code, {});
  }

  void FailBadCloseCode() {
    Fail("read: the peer closed with the invalid code " + std::to_string(badCloseCode_),
         kCloseProtocolError);
  }

  void Finish(uint16_t code, std::string reason) {
    if (finished_) return;
    finished_ = true;
    // The message being written stays until its write completes (the write still refers to
    // it), but nothing queued will be sent any more; the count is settled before onClose.
    for (const auto& message : outbox_) buffered -= message.data.size();
    size_t keep = writing_ ? 1 : 0;
    while (outbox_.size() > keep) outbox_.pop_back();
    if (io_ && io_->ws) {
      beast::error_code ignored;
      beast::get_lowest_layer(*io_->ws).socket().close(ignored);
    }
    if (io_) io_->closeTimer.cancel();
    Push(detail::QueuedEvent::Kind::Close, std::move(reason), code);
  }

  WebSocketHub& hub_;
  WsUrl url_;
  WebSocketOptions options_;
  std::string setupError_;
  std::optional<Io> io_;
  std::deque<detail::Outgoing> outbox_;
  websocket::close_reason closeReason_;
  bool open_ = false;
  bool writing_ = false;
  bool closing_ = false;
  bool closeSent_ = false;
  bool abandoned_ = false;
  bool finished_ = false;
  uint16_t badCloseCode_ = 0;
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
  void Write(detail::Outgoing) override {}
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
  connection_->buffered += data.size();
  connection_->hub->Send(connection_, {true, std::vector<uint8_t>(data.begin(), data.end())});
  return true;
}

bool WebSocket::SendText(std::string_view text) {
  if (state_ != WebSocketState::Open || !connection_->hub) return false;
  const auto* begin = reinterpret_cast<const uint8_t*>(text.data());
  connection_->buffered += text.size();
  connection_->hub->Send(connection_, {false, std::vector<uint8_t>(begin, begin + text.size())});
  return true;
}

void WebSocket::Close(uint16_t code, std::string reason) {
  if (connection_->closeRequested || connection_->closeDelivered || !connection_->hub) return;
  connection_->closeRequested = true;
  if (state_ != WebSocketState::Closed) state_ = WebSocketState::Closing;
  if (!ValidCloseCode(code)) code = kCloseNormal;
  // A close frame's reason is at most 123 bytes.
  if (reason.size() > 123) reason.resize(123);
  // Sends queued before go first: they wait in the hub, not in the io_context.
  WebSocketHub* hub = connection_->hub;
  asio::post(hub->io(), [hub, connection = connection_, code, reason = std::move(reason)] {
    hub->WriteSends();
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
