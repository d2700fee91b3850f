#pragma once
// A real WebSocket server on a loopback port chosen at run time (Boost.Beast, one I/O thread),
// for tests and benchmarks of the WebSocket client. Plain or TLS. Per connection, by the mode
// set when it is accepted: echo every message back (recording it), the same after a greeting,
// record only, stall before the upgrade handshake (TCP accepted, nothing answered), or stall
// after it (never read). The test can close every open connection from the server side (or drop
// its TCP connection), ping them, or flood them with messages as fast as TCP lets it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// Greet: an echo peer that sends the text "welcome" in the same TCP segment as its upgrade answer.
enum class PeerMode { Echo, Record, StallHandshake, StallRead, Greet };

struct WebSocketServerOptions {
  bool tls = false;
  std::string certificatePem;  // the server's certificate (tls)
  std::string privateKeyPem;   // its key (tls)
  bool record = true;          // keep what arrives (benchmarks turn it off)
  size_t fragmentBytes = 0;    // send messages in frames of at most this many bytes (0: whole)
};

struct ReceivedMessage {
  bool binary = true;
  std::vector<uint8_t> data;
  std::string target;  // the request target of the connection it came on
};

class WebSocketServer {
 public:
  explicit WebSocketServer(WebSocketServerOptions options = {});
  ~WebSocketServer();
  WebSocketServer(const WebSocketServer&) = delete;
  WebSocketServer& operator=(const WebSocketServer&) = delete;

  int port() const;
  // "ws://127.0.0.1:<port><path>" (wss:// for a TLS server).
  std::string url(const std::string& path = "/") const;

  // Mode of connections accepted from now on.
  void SetMode(PeerMode mode);

  std::vector<ReceivedMessage> Received() const;
  // True once at least `count` messages have arrived.
  bool WaitForMessages(size_t count, std::chrono::milliseconds timeout) const;
  // TCP connections accepted so far.
  size_t Accepted() const;
  // Starts the closing handshake on every upgraded connection.
  // A code of 0 sends a close frame without a status code.
  void CloseAll(uint16_t code, const std::string& reason);
  // Closes every connection's TCP socket, no close frame sent.
  void DropAll();

  // Sends `count` binary messages of `bytes` bytes (at least 4) to every upgraded connection,
  // each written once the previous one is: message i holds i (4 bytes, little-endian), then
  // bytes of value i % 251.
  void Flood(size_t bytes, size_t count);
  // Flood messages written so far, over every connection.
  size_t FloodSent() const;
  // True once no flood write has completed for `quiet` (the peer stopped reading, or the
  // flood is over); false if writes go on past `timeout`.
  bool WaitForFloodStall(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) const;
  // Sends a ping with `payload` on every upgraded connection.
  void PingAll(const std::string& payload);
  // Payloads of the pongs received from clients.
  std::vector<std::string> PongsReceived() const;
  // Codes of the close frames received from clients.
  std::vector<uint16_t> CloseCodesReceived() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace testsupport
