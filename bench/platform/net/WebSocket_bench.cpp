// Round trips of 256-byte binary messages through a local Beast echo server: the shell's path
// (App::SendMsgToWebSocket scrambling each message, the client's I/O thread, events delivered
// on the main thread) against a bare synchronous Beast client loop over the same server in the
// same run, one message at a time and with 64 in flight.
// Goal: counter "ratio_vs_bare" <= 1.5 in both modes (the time for all messages, ours / bare).

#include <benchmark/benchmark.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/App.h"
#include "platform/engine/Context.h"
#include "platform/net/WebSocket.h"
#include "tests/support/WebSocketServer.h"

namespace {

namespace beast = boost::beast;
namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

constexpr size_t kMessageBytes = 256;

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
    if (buffer.size() != kMessageBytes) throw std::runtime_error("bare: short echo");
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

// The shell's client, scrambling every message on its way out.
double ClientLoop(const std::string& url, int messages, int inFlight) {
  auto ws = net::WebSocket::Connect(url);
  while (ws->state() == net::WebSocketState::Connecting) {
    net::WebSocket::Wait(std::chrono::milliseconds(1));
    net::WebSocket::Poll();
  }
  if (ws->state() != net::WebSocketState::Open) throw std::runtime_error("client: not open");
  std::vector<uint8_t> data(kMessageBytes, 0x42);
  int sent = 0, received = 0;
  auto sub = ws->onMessage.Subscribe([&](const net::WebSocketMessage& m) {
    if (m.data.size() != kMessageBytes) throw std::runtime_error("client: short echo");
    ++received;
    if (sent < messages) {
      korvo::App::SendMsgToWebSocket(*ws, data, true);
      ++sent;
    }
  });
  auto start = Clock::now();
  for (; sent < inFlight && sent < messages; ++sent)
    korvo::App::SendMsgToWebSocket(*ws, data, true);
  while (received < messages) {
    net::WebSocket::Wait(std::chrono::milliseconds(1));
    net::WebSocket::Poll();
  }
  double elapsed = Seconds(Clock::now() - start);
  ws->Close();
  return elapsed;
}

void RoundTrips(benchmark::State& state) {
  const int messages = static_cast<int>(state.range(0));
  const int inFlight = static_cast<int>(state.range(1));
  engine::Context context;
  testsupport::WebSocketServer server({.record = false});
  // Warm both paths (connections, thread start, allocator).
  BareLoop(server.port(), 200, inFlight);
  ClientLoop(server.url(), 200, inFlight);
  double bare = 0, ours = 0;
  for (auto _ : state) {
    bare += BareLoop(server.port(), messages, inFlight);
    ours += ClientLoop(server.url(), messages, inFlight);
  }
  const double total = static_cast<double>(messages) * static_cast<double>(state.iterations());
  state.counters["msgs_per_s_bare"] = bare > 0 ? total / bare : 0;
  state.counters["msgs_per_s_client"] = ours > 0 ? total / ours : 0;
  state.counters["ratio_vs_bare"] = bare > 0 ? ours / bare : 0;
}

BENCHMARK(RoundTrips)
    ->Name("RoundTrips/serial")
    ->Args({100'000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(RoundTrips)
    ->Name("RoundTrips/inflight64")
    ->Args({100'000, 64})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(RoundTrips)->Name("RoundTrips/smoke")->Args({500, 8})->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
