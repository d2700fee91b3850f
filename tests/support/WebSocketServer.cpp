/*
 * Runs a real WebSocket server on one I/O thread and lets a test steer it from outside. The
 * constructor binds, starts accepting and launches the thread; an accepted socket then becomes a
 * Session, unless it is to stall, which does the optional TLS handshake and the HTTP upgrade, then
 * reads in Read and sends through WriteNext. Steering calls such as CloseAll and Flood are posted
 * to the io_context, so sessions work on that thread alone and need no lock. Results come back
 * through counters and lists in State, guarded by its mutex, with a condition variable to wake
 * waiting calls.
 */
#include "tests/support/WebSocketServer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>

namespace testsupport {

namespace beast = boost::beast;
namespace asio = boost::asio;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// Session<true> and Session<false> are unrelated types; this common base lets State keep both in
// one list. Its calls must come from the I/O thread.
struct SessionBase {
  virtual ~SessionBase() = default;
  virtual void Close(websocket::close_reason reason) = 0;
  virtual void Flood(size_t bytes, size_t count) = 0;
  virtual void Drop() = 0;
  virtual void Ping(const std::string& payload) = 0;
};

}  // namespace

struct WebSocketServer::State {
  explicit State(WebSocketServerOptions o) : options(std::move(o)), acceptor(io) {}

  WebSocketServerOptions options;
  asio::io_context io{1};
  std::optional<asio::ssl::context> ssl;
  tcp::acceptor acceptor;
  std::thread thread;
  std::atomic<PeerMode> mode{PeerMode::Echo};
  std::atomic<size_t> accepted{0};
  // I/O thread only. Sessions stay until the server goes (a stalled one has nothing pending
  // that would keep it).
  std::vector<std::shared_ptr<SessionBase>> sessions;
  // Keeping the socket here keeps its TCP connection open; destroying it would show the client a
  // disconnect, not silence.
  std::vector<tcp::socket> stalled;

  mutable std::mutex mutex;
  mutable std::condition_variable arrived;
  std::vector<ReceivedMessage> received;
  // Counted apart from received, so WaitForMessages also works when options.record is false and
  // the list stays empty.
  size_t receivedCount = 0;
  size_t floodSent = 0;
  std::vector<uint16_t> closeCodes;
  std::vector<std::string> pongs;

  void Record(bool binary, const beast::flat_buffer& buffer, const std::string& target) {
    std::lock_guard lock(mutex);
    ++receivedCount;
    if (options.record) {
      auto data = buffer.cdata();
      const auto* begin = static_cast<const uint8_t*>(data.data());
      received.push_back({binary, std::vector<uint8_t>(begin, begin + data.size()), target});
    }
    arrived.notify_all();
  }

  void CountFlood() {
    std::lock_guard lock(mutex);
    ++floodSent;
    arrived.notify_all();
  }

  void RecordPong(std::string payload) {
    std::lock_guard lock(mutex);
    pongs.push_back(std::move(payload));
    arrived.notify_all();
  }

  void RecordClose(uint16_t code) {
    std::lock_guard lock(mutex);
    closeCodes.push_back(code);
  }

  void Accept();
};

namespace {

using State = WebSocketServer::State;

// One connection. The handler of each pending operation holds self, so the session outlives it.
// Beast allows one read and one write in flight at a time: writing_ marks the write as taken, and
// Read is called again only after the previous read has completed.
template <bool Tls>
class Session final : public SessionBase, public std::enable_shared_from_this<Session<Tls>> {
 public:
  using Stream = std::conditional_t<Tls, websocket::stream<beast::ssl_stream<beast::tcp_stream>>,
                                    websocket::stream<beast::tcp_stream>>;

  Session(State& state, tcp::socket socket, PeerMode mode)
      : state_(state), ws_(MakeStream(state, std::move(socket))), mode_(mode) {}

  // Must be called after make_shared has returned: shared_from_this needs an owning pointer, which
  // does not exist yet inside the constructor.
  void Run() {
    auto self = this->shared_from_this();
    if constexpr (Tls) {
      ws_.next_layer().async_handshake(asio::ssl::stream_base::server,
                                       [self](beast::error_code ec) {
                                         if (!ec) self->Upgrade();
                                       });
    } else {
      Upgrade();
    }
  }

  // Keeps the first reason and ignores later calls. With a write in flight, its handler calls
  // WriteNext, which sends the close ahead of the flood messages still left.
  void Close(websocket::close_reason reason) override {
    if (closing_) return;
    closing_ = true;
    closeReason_ = std::move(reason);
    // A connection still upgrading closes once it is open.
    if (open_ && !writing_) WriteNext();
  }

  void Drop() override {
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

  void Ping(const std::string& payload) override {
    // Beast lets a ping run beside a write but not beside another ping, so one asked for meanwhile
    // is dropped, not queued.
    if (!open_ || closing_ || pinging_) return;
    pinging_ = true;
    // A control frame carries at most 125 payload bytes, so a 200-byte payload goes out as its
    // first 125.
    ping_ = websocket::ping_data(payload.substr(0, 125));
    auto self = this->shared_from_this();
    ws_.async_ping(ping_, [self](beast::error_code) { self->pinging_ = false; });
  }

  void Flood(size_t bytes, size_t count) override {
    // The size replaces the old one while the count adds up: with 60 messages left of an earlier
    // call, Flood(20, 50) leaves 110, all of 20 bytes. Before the upgrade the request waits for
    // the accept handler's WriteNext.
    floodBytes_ = std::max<size_t>(bytes, 4);
    floodLeft_ += count;
    if (open_ && !writing_) WriteNext();
  }

 private:
  static Stream MakeStream(State& state, tcp::socket socket) {
    if constexpr (Tls) {
      return Stream(std::move(socket), *state.ssl);
    } else {
      return Stream(std::move(socket));
    }
  }

  void Upgrade() {
    auto self = this->shared_from_this();
    if (state_.options.fragmentBytes > 0) {
      ws_.auto_fragment(true);
      // Beast refuses a write buffer under 8 bytes, hence the floor. With auto_fragment on, the
      // size of this buffer sets where a message is cut into frames.
      ws_.write_buffer_bytes(std::max<size_t>(state_.options.fragmentBytes, 8));
    }
    // Captures this, not self: a shared pointer stored inside the session's own stream would keep
    // the session alive for good. Beast calls it from within a read, so pongs are seen only while
    // Read is pending.
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
      if (kind == websocket::frame_type::pong) state_.RecordPong(std::string(payload));
    });
    // Held back until the greeting is written, so the two leave in one segment.
    if (mode_ == PeerMode::Greet) Cork(true);
    beast::http::async_read(ws_.next_layer(), buffer_, request_,
                            [self](beast::error_code ec, size_t) {
                              if (ec) return;
                              self->target_ = std::string(self->request_.target());
                              self->ws_.async_accept(self->request_, [self](beast::error_code e) {
                                if (e) return;
                                self->open_ = true;
                                if (self->mode_ == PeerMode::Greet) {
                                  self->echo_.assign({'w', 'e', 'l', 'c', 'o', 'm', 'e'});
                                  self->echoBinary_ = false;
                                  // The greeting uses the echo slot, so WriteNext sends it before
                                  // a close or a flood, and its write handler then uncorks the
                                  // socket and starts the first read.
                                  self->echoPending_ = true;
                                }
                                // A greeting peer reads once its greeting is out.
                                if (!self->closing_ && self->mode_ != PeerMode::StallRead &&
                                    self->mode_ != PeerMode::Greet)
                                  self->Read();
                                self->WriteNext();
                              });
                            });
  }

  void Read() {
    auto self = this->shared_from_this();
    ws_.async_read(buffer_, [self](beast::error_code ec, size_t) {
      if (ec == websocket::error::closed) self->state_.RecordClose(self->ws_.reason().code);
      if (ec) return;
      bool binary = self->ws_.got_binary();
      self->state_.Record(binary, self->buffer_, self->target_);
      if ((self->mode_ == PeerMode::Echo || self->mode_ == PeerMode::Greet) && !self->closing_) {
        // The next read waits for the echo's write: a client that does not read stalls us.
        auto data = self->buffer_.cdata();
        const auto* begin = static_cast<const uint8_t*>(data.data());
        self->echo_.assign(begin, begin + data.size());
        self->echoBinary_ = binary;
        self->echoPending_ = true;
        self->buffer_.consume(self->buffer_.size());
        // With a flood message in flight, its handler calls WriteNext, which picks this echo
        // before the next flood message.
        if (!self->writing_) self->WriteNext();
      } else {
        self->buffer_.consume(self->buffer_.size());
        self->Read();
      }
    });
  }

  // One write at a time: a pending echo, then the close, then flood messages.
  void WriteNext() {
    // Call it only while writing_ is false. A write that succeeds calls it again, so the chain
    // runs until nothing is waiting.
    auto self = this->shared_from_this();
    if (echoPending_) {
      writing_ = true;
      ws_.binary(echoBinary_);
      ws_.async_write(asio::buffer(echo_), [self](beast::error_code e, size_t) {
        self->writing_ = false;
        self->echoPending_ = false;
        if (self->mode_ == PeerMode::Greet) self->Cork(false);
        if (e) return;
        if (!self->closing_) self->Read();
        self->WriteNext();
      });
    } else if (closing_) {
      SendClose();
    } else if (floodLeft_ > 0) {
      --floodLeft_;
      // The index runs on across Flood calls. Message 258 starts with bytes 2, 1, 0, 0 and is
      // filled up with 258 % 251 = 7.
      auto index = static_cast<uint32_t>(floodIndex_++);
      flood_.assign(floodBytes_, static_cast<uint8_t>(index % 251));
      for (size_t i = 0; i < 4; ++i) flood_[i] = static_cast<uint8_t>(index >> (8 * i));
      writing_ = true;
      ws_.binary(true);
      ws_.async_write(asio::buffer(flood_), [self](beast::error_code e, size_t) {
        self->writing_ = false;
        if (e) return;
        self->state_.CountFlood();
        self->WriteNext();
      });
    }
  }

  void SendClose() {
    // Flood on a closing session gets here again through WriteNext, and a second async_close must
    // not start.
    if (closeSent_) return;
    closeSent_ = true;
    auto self = this->shared_from_this();
    ws_.async_close(closeReason_, [self](beast::error_code) {});
  }

  void Cork(bool on) {
    int value = on ? 1 : 0;
    ::setsockopt(beast::get_lowest_layer(ws_).socket().native_handle(), IPPROTO_TCP, TCP_CORK,
                 &value, sizeof value);
  }

  State& state_;
  Stream ws_;
  PeerMode mode_;
  beast::flat_buffer buffer_;
  beast::http::request<beast::http::string_body> request_;
  std::string target_;
  websocket::close_reason closeReason_;
  std::vector<uint8_t> echo_;
  // Kept apart from echo_, which Read may fill while a flood write is still sending these bytes.
  std::vector<uint8_t> flood_;
  size_t floodBytes_ = 4;
  size_t floodLeft_ = 0;
  size_t floodIndex_ = 0;
  bool echoBinary_ = true;
  bool echoPending_ = false;
  bool open_ = false;
  bool writing_ = false;
  bool closing_ = false;
  bool closeSent_ = false;
  bool pinging_ = false;
  websocket::ping_data ping_;
};

}  // namespace

void WebSocketServer::State::Accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec) return;
    ++accepted;
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    PeerMode m = mode.load();
    if (m == PeerMode::StallHandshake) {
      stalled.push_back(std::move(socket));
    } else {
      std::shared_ptr<SessionBase> session;
      if (options.tls) {
        auto s = std::make_shared<Session<true>>(*this, std::move(socket), m);
        s->Run();
        session = s;
      } else {
        auto s = std::make_shared<Session<false>>(*this, std::move(socket), m);
        s->Run();
        session = s;
      }
      sessions.push_back(session);
    }
    Accept();
  });
}

WebSocketServer::WebSocketServer(WebSocketServerOptions options)
    : state_(std::make_shared<State>(std::move(options))) {
  State& s = *state_;
  if (s.options.tls) {
    s.ssl.emplace(asio::ssl::context::tls_server);
    s.ssl->use_certificate_chain(asio::buffer(s.options.certificatePem));
    s.ssl->use_private_key(asio::buffer(s.options.privateKeyPem), asio::ssl::context::pem);
  }
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  s.acceptor.open(endpoint.protocol());
  s.acceptor.bind(endpoint);
  s.acceptor.listen();
  // An accept must be pending before run() starts, as run() returns at once when it has no work.
  s.Accept();
  s.thread = std::thread([state = state_] { state->io.run(); });
}

WebSocketServer::~WebSocketServer() {
  // stop() makes run() return without finishing pending operations. The join has to follow, since
  // destroying a joinable std::thread ends the process.
  state_->io.stop();
  state_->thread.join();
}

int WebSocketServer::port() const {
  return state_->acceptor.local_endpoint().port();
}

std::string WebSocketServer::url(const std::string& path) const {
  return std::string(state_->options.tls ? "wss" : "ws") +
         "://127.0.0.1:" + std::to_string(port()) + path;
}

void WebSocketServer::SetMode(PeerMode mode) {
  state_->mode = mode;
}

std::vector<ReceivedMessage> WebSocketServer::Received() const {
  std::lock_guard lock(state_->mutex);
  return state_->received;
}

bool WebSocketServer::WaitForMessages(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  // Counts from the server's start and looks before sleeping: after 3 messages, waiting for 2 more
  // takes a count of 5.
  return state_->arrived.wait_for(lock, timeout, [&] { return state_->receivedCount >= count; });
}

size_t WebSocketServer::Accepted() const {
  return state_->accepted.load();
}

void WebSocketServer::CloseAll(uint16_t code, const std::string& reason) {
  websocket::close_reason why(static_cast<websocket::close_code>(code), reason);
  asio::post(state_->io, [state = state_, why] {
    for (auto& session : state->sessions) session->Close(why);
  });
}

void WebSocketServer::DropAll() {
  asio::post(state_->io, [state = state_] {
    for (auto& session : state->sessions) session->Drop();
  });
}

void WebSocketServer::Flood(size_t bytes, size_t count) {
  asio::post(state_->io, [state = state_, bytes, count] {
    // Every session sends the full count: with 3 open connections that keep reading, a count of
    // 100 ends at 300 in FloodSent.
    for (auto& session : state->sessions) session->Flood(bytes, count);
  });
}

void WebSocketServer::PingAll(const std::string& payload) {
  asio::post(state_->io, [state = state_, payload] {
    for (auto& session : state->sessions) session->Ping(payload);
  });
}

std::vector<std::string> WebSocketServer::PongsReceived() const {
  std::lock_guard lock(state_->mutex);
  return state_->pongs;
}

size_t WebSocketServer::FloodSent() const {
  std::lock_guard lock(state_->mutex);
  return state_->floodSent;
}

bool WebSocketServer::WaitForFloodStall(std::chrono::milliseconds quiet,
                                        std::chrono::milliseconds timeout) const {
  auto end = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(state_->mutex);
  for (;;) {
    size_t seen = state_->floodSent;
    // A false result means quiet passed with no new write, which is the stall. The time limit is
    // looked at only after progress, so with quiet 200 ms and timeout 5 s, true can come as late
    // as about 5.2 s.
    if (!state_->arrived.wait_for(lock, quiet, [&] { return state_->floodSent != seen; }))
      return true;
    if (std::chrono::steady_clock::now() >= end) return false;
  }
}

std::vector<uint16_t> WebSocketServer::CloseCodesReceived() const {
  std::lock_guard lock(state_->mutex);
  return state_->closeCodes;
}

}  // namespace testsupport
