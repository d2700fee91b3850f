// Round trips of 256-byte binary messages through a synchronous Beast echo server in this
// process (a thread per connection, so the server is never the bottleneck): the shell's path
// (App::SendMsgToWebSocket scrambling each message, the client's I/O thread, events delivered
// on the main thread) against a bare synchronous Beast client loop over the same server, one
// message at a time and with 64 in flight. Both check every echo's size and bytes.
// Counter "ratio_vs_bare": the median of 5 same-run ratios of the time for all messages,
// ours / bare. Goal: <= 1.2 with 64 in flight, and no worse (<= 1.0) one at a time.
// Counter "allocs_per_msg": allocations on every thread of the process (ours, the server's)
// per round trip of our client once warm; the steady exchange is meant to allocate nothing.

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/App.h"
#include "platform/engine/Context.h"
#include "platform/net/WebSocket.h"
#include "tests/support/AllocationCounter.h"

namespace {

namespace beast = boost::beast;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr size_t kMessageBytes = 256;
constexpr int kRounds = 5;

// Blocking accept, and per connection a thread of blocking reads and echoing writes.
class SyncEchoServer {
 public:
  SyncEchoServer() : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    port_ = acceptor_.local_endpoint().port();
    acceptThread_ = std::thread([this] { AcceptLoop(); });
  }
  ~SyncEchoServer() {
    stopping_ = true;
    // Wakes the blocking accept; blocked reads end with their sockets shut down.
    tcp::socket wake(io_);
    beast::error_code ignored;
    wake.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_), ignored);
    acceptThread_.join();
    {
      std::lock_guard lock(mutex_);
      for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : workers_) t.join();
  }
  int port() const { return port_; }

 private:
  void AcceptLoop() {
    for (;;) {
      tcp::socket socket(io_);
      beast::error_code ec;
      acceptor_.accept(socket, ec);
      if (ec || stopping_) return;
      {
        std::lock_guard lock(mutex_);
        fds_.push_back(socket.native_handle());
      }
      workers_.emplace_back([s = std::move(socket)]() mutable { Serve(std::move(s)); });
    }
  }
  static void Serve(tcp::socket socket) {
    beast::error_code ec;
    socket.set_option(tcp::no_delay(true), ec);
    beast::websocket::stream<tcp::socket> ws(std::move(socket));
    ws.accept(ec);
    beast::flat_buffer buffer;
    while (!ec) {
      ws.read(buffer, ec);
      if (ec) break;
      ws.binary(ws.got_binary());
      ws.write(buffer.data(), ec);
      buffer.consume(buffer.size());
    }
  }

  asio::io_context io_;
  tcp::acceptor acceptor_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::vector<int> fds_;
};

bool SameBytes(const uint8_t* data, size_t size, const std::vector<uint8_t>& sent) {
  return size == sent.size() && std::memcmp(data, sent.data(), size) == 0;
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The library alone: blocking writes and reads on the calling thread.
double BareLoop(int port, int messages, int inFlight) {
  asio::io_context io;
  beast::websocket::stream<asio::ip::tcp::socket> ws(io);
  asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"),
                                   static_cast<unsigned short>(port));
  ws.next_layer().connect(endpoint);
  ws.next_layer().set_option(asio::ip::tcp::no_delay(true));
  ws.handshake("127.0.0.1:" + std::to_string(port), "/");
  ws.binary(true);
  std::vector<uint8_t> data(kMessageBytes, 0x42);
  beast::flat_buffer buffer;
  auto start = Clock::now();
  int sent = 0;
  for (; sent < inFlight && sent < messages; ++sent) ws.write(asio::buffer(data));
  for (int received = 0; received < messages; ++received) {
    ws.read(buffer);
    if (!SameBytes(static_cast<const uint8_t*>(buffer.cdata().data()), buffer.size(), data))
      throw std::runtime_error("bare: wrong echo");
    buffer.consume(buffer.size());
    if (sent < messages) {
      ws.write(asio::buffer(data));
      ++sent;
    }
  }
  double elapsed = Seconds(Clock::now() - start);
  ws.close(beast::websocket::close_code::normal);
  return elapsed;
}

// The shell's client, scrambling every message on its way out. `allocations`, if given, gets
// the allocations made while the messages go round.
double ClientLoop(const std::string& url, int messages, int inFlight, long* allocations = nullptr) {
  auto ws = net::WebSocket::Connect(url);
  while (ws->state() == net::WebSocketState::Connecting) {
    net::WebSocket::Wait(std::chrono::milliseconds(1));
    net::WebSocket::Poll();
  }
  if (ws->state() != net::WebSocketState::Open) throw std::runtime_error("client: not open");
  // Scrambling works in place: every message is sent from a fresh copy, and the echo must be
  // the scrambled form.
  const std::vector<uint8_t> plain(kMessageBytes, 0x42);
  std::vector<uint8_t> scrambled = plain;
  korvo::App::SendMsgToWebSocket(*ws, scrambled, true);
  std::vector<uint8_t> data;
  int sent = 0, received = -1;
  bool wrong = false;
  auto sub = ws->onMessage.Subscribe([&](const net::WebSocketMessage& m) {
    wrong = wrong || !SameBytes(m.data.data(), m.data.size(), scrambled);
    ++received;
    if (received > 0 && sent < messages) {
      data = plain;
      korvo::App::SendMsgToWebSocket(*ws, data, true);
      ++sent;
    }
  });
  while (received < 0) {
    net::WebSocket::Wait(std::chrono::milliseconds(1));
    net::WebSocket::Poll();
  }
  received = 0;
  auto start = Clock::now();
  long counted = korvo::test::allocations::During([&] {
    for (; sent < inFlight && sent < messages; ++sent) {
      data = plain;
      korvo::App::SendMsgToWebSocket(*ws, data, true);
    }
    while (received < messages) {
      net::WebSocket::Wait(std::chrono::milliseconds(1));
      net::WebSocket::Poll();
    }
  });
  double elapsed = Seconds(Clock::now() - start);
  if (allocations) *allocations += counted;
  if (wrong) throw std::runtime_error("client: wrong echo");
  ws->Close();
  return elapsed;
}

void RoundTrips(benchmark::State& state) {
  const int messages = static_cast<int>(state.range(0));
  const int inFlight = static_cast<int>(state.range(1));
  engine::Context context;
  SyncEchoServer server;
  const std::string url = "ws://127.0.0.1:" + std::to_string(server.port()) + "/";
  // Warm both paths (connections, thread start, allocator).
  BareLoop(server.port(), 200, inFlight);
  ClientLoop(url, 200, inFlight);
  double bare = 0, ours = 0;
  long allocations = 0;
  std::vector<double> ratios;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      double b = BareLoop(server.port(), messages, inFlight);
      double o = ClientLoop(url, messages, inFlight, &allocations);
      bare += b;
      ours += o;
      ratios.push_back(o / b);
    }
  }
  std::sort(ratios.begin(), ratios.end());
  const double total = static_cast<double>(messages) * static_cast<double>(ratios.size());
  state.counters["msgs_per_s_bare"] = bare > 0 ? total / bare : 0;
  state.counters["msgs_per_s_client"] = ours > 0 ? total / ours : 0;
  state.counters["ratio_vs_bare"] = ratios[ratios.size() / 2];
  state.counters["ratio_min"] = ratios.front();
  state.counters["ratio_max"] = ratios.back();
  state.counters["allocs_per_msg"] = static_cast<double>(allocations) / total;
}

BENCHMARK(RoundTrips)
    ->Name("RoundTrips/serial")
    ->Args({50'000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(RoundTrips)
    ->Name("RoundTrips/inflight64")
    ->Args({50'000, 64})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(RoundTrips)->Name("RoundTrips/smoke")->Args({500, 8})->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
