#pragma once
// A real WebSocket server on a loopback port chosen at run time (Boost.Beast, one I/O thread),
// for tests and benchmarks of the WebSocket client. Plain or TLS. Per connection, by the mode
// set when it is accepted: echo every message back (recording it), record only, stall before
// the upgrade handshake (TCP accepted, nothing answered), or stall after it (never read). The
// test can close every open connection from the server side.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

enum class PeerMode { Echo, Record, StallHandshake, StallRead };

struct WebSocketServerOptions {
  bool tls = false;
  std::string certificatePem;  // the server's certificate (tls)
  std::string privateKeyPem;   // its key (tls)
  bool record = true;          // keep what arrives (benchmarks turn it off)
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
  void CloseAll(uint16_t code, const std::string& reason);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace testsupport
