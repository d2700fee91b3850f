#pragma once
// WebSocket client connections (ws:// and wss://). Each context has one hub (a member of the
// engine context) with one I/O thread, started with the first connection; every connection's
// reads, writes, handshakes and time-outs run there, so no call here waits on the network.
// What the I/O thread learns (open, message, error, close) is queued and delivered on the main
// thread by the hub's frame service (or a direct Poll), never inside the call that caused it.
//
// Events of one connection, in order: onOpen once, then onMessage for each message, then onClose
// exactly once. A failure (refused, time-out, TLS verification, protocol) raises onError with
// its text just before onClose: with code 1006, or with the code sent to the peer when the peer
// broke the protocol (1002, an invalid close code included), sent text that is not UTF-8 (1007)
// or a message over maxMessageBytes (1009). Dropping the last reference to a WebSocket closes it
// (code 1001) and delivers nothing more.
//
// Received messages wait for the main thread in the hub's queue; once a connection's queued
// bytes reach WebSocketOptions::maxQueuedBytes its socket is not read until the main thread has
// drained them, so a peer that sends faster than the game handles waits on TCP.
//
// TLS peers are verified against the system's certificates, plus those of
// WebSocketOptions::extraCaFile (a private CA), and must match the host name (or IP address).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Event.h"

namespace net {

struct WebSocketOptions {
  // A PEM file of certificates trusted for wss:// besides the system's; empty: none.
  std::string extraCaFile;
  // Resolve, TCP connect, TLS and upgrade handshakes together, and the closing handshake.
  std::chrono::milliseconds connectTimeout{10'000};
  // A larger incoming message fails the connection (close code 1009).
  size_t maxMessageBytes = 16u << 20;
  // Received bytes queued for the main thread past which reading stops until it drains.
  size_t maxQueuedBytes = 16u << 20;
};

enum class WebSocketState { Connecting, Open, Closing, Closed };

struct WebSocketMessage {
  bool binary = true;
  std::vector<uint8_t> data;
  std::string_view text() const {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
  }
};

// Close codes of RFC 6455 used here.
inline constexpr uint16_t kCloseNormal = 1000;
inline constexpr uint16_t kCloseGoingAway = 1001;
inline constexpr uint16_t kCloseProtocolError = 1002;
inline constexpr uint16_t kCloseNoStatus = 1005;  // the peer's close frame carried no code
inline constexpr uint16_t kCloseAbnormal = 1006;  // no close frame: the connection failed
inline constexpr uint16_t kCloseInvalidData = 1007;
inline constexpr uint16_t kCloseTooBig = 1009;

class WebSocketHub;
namespace detail {
struct WebSocketConnection;
}

class WebSocket {
 public:
  // Starts connecting; the outcome arrives as onOpen or as onError and onClose. A malformed
  // URL fails the same way (at the next Poll). Main thread.
  static std::shared_ptr<WebSocket> Connect(const std::string& url,
                                            const WebSocketOptions& options = {});

  ~WebSocket();
  WebSocket(const WebSocket&) = delete;
  WebSocket& operator=(const WebSocket&) = delete;

  WebSocketState state() const { return state_; }
  const std::string& url() const { return url_; }

  // Queues one message; false (nothing queued) unless the connection is open. Never blocks:
  // a peer that does not read lets the queue grow (see bufferedAmount).
  bool SendBinary(std::span<const uint8_t> data);
  bool SendText(std::string_view text);
  // Starts the closing handshake (code 1000-4999 except the reserved ones; others are sent as
  // 1000). onClose follows with the peer's answer, or 1006 if none comes within the time-out;
  // messages received after the call may be dropped.
  // Closing before the connection is open abandons it (onClose with 1006). Idempotent.
  void Close(uint16_t code = kCloseNormal, std::string reason = {});

  // Bytes queued by Send* and not yet written to the socket.
  size_t bufferedAmount() const;

  engine::Event<> onOpen;
  engine::Event<const WebSocketMessage&> onMessage;
  engine::Event<const std::string&> onError;
  // Close code and reason: the peer's close frame (1005 if it has no code), or 1006 and an
  // empty reason.
  engine::Event<uint16_t, const std::string&> onClose;

  // Delivers queued events of every connection of the current context (the frame service does
  // this each frame). Re-entrant calls from a handler return at once.
  static void Poll();
  // Blocks until an event is queued or `timeout` has passed, for waiting without a frame loop.
  static void Wait(std::chrono::microseconds timeout);
  // Connections of the current context not yet closed (their onClose not delivered).
  static size_t Live();

 private:
  friend class WebSocketHub;
  struct Key {};

 public:
  WebSocket(Key, std::string url, std::shared_ptr<detail::WebSocketConnection> connection);

 private:
  std::string url_;
  WebSocketState state_ = WebSocketState::Connecting;
  std::shared_ptr<detail::WebSocketConnection> connection_;
};

}  // namespace net
