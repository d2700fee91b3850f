#pragma once
// A real HTTP server on a loopback port chosen at run time, for tests of the network clients.
// Routes: /echo (any GET/POST: JSON of method, target, content type, body), /reply (replies
// with the status and body set by the test), /stall (holds the request until the server
// ends), /redirect (302, or ?status=N, to /echo). Every request is recorded.

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/HttpClient.h"

namespace nettest {

struct SeenRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::string body;
  std::string contentType;
};

class LoopbackServer {
 public:
  LoopbackServer() {
    auto echo = [this](const httplib::Request& req, httplib::Response& res) {
      Record(req);
      nlohmann::ordered_json j;
      j["method"] = req.method;
      j["target"] = req.target;
      j["contentType"] = req.get_header_value("Content-Type");
      j["extra"] = req.get_header_value("X-Extra");
      j["body"] = req.body;
      res.set_content(j.dump(), "application/json");
    };
    server_.Get("/echo", echo);
    server_.Post("/echo", echo);
    auto reply = [this](const httplib::Request& req, httplib::Response& res) {
      Record(req);
      std::lock_guard lock(mutex_);
      res.status = replyStatus_;
      res.set_content(replyBody_, "text/plain");
    };
    server_.Get("/reply", reply);
    server_.Post("/reply", reply);
    auto stall = [this](const httplib::Request& req, httplib::Response& res) {
      Record(req);
      std::unique_lock lock(mutex_);
      released_.wait_for(lock, std::chrono::seconds(20), [this] { return ending_; });
      res.set_content("late", "text/plain");
    };
    server_.Get("/stall", stall);
    server_.Post("/stall", stall);
    auto redirect = [this](const httplib::Request& req, httplib::Response& res) {
      Record(req);
      const std::string status = req.get_param_value("status");
      res.set_redirect("/echo?from=redirect", status.empty() ? 302 : std::stoi(status));
    };
    server_.Get("/redirect", redirect);
    server_.Post("/redirect", redirect);
    // One request per connection, so stopping never waits out an idle keep-alive.
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() is a no-op until the accept loop runs, so wait for it (bounded).
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server_.is_running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  ~LoopbackServer() {
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
    }
    released_.notify_all();
    server_.stop();
    thread_.join();
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  void SetReply(int status, std::string body) {
    std::lock_guard lock(mutex_);
    replyStatus_ = status;
    replyBody_ = std::move(body);
  }

  std::vector<SeenRequest> Seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  void Record(const httplib::Request& req) {
    std::lock_guard lock(mutex_);
    seen_.push_back({req.method, req.target, req.body, req.get_header_value("Content-Type")});
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool ending_ = false;
  int replyStatus_ = 200;
  std::string replyBody_;
  std::vector<SeenRequest> seen_;
};

// A loopback URL on which nothing listens: the port of a socket that was bound and closed.
inline std::string RefusedUrl() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
}

// Polls the client until `done` holds or `limit` passes (bounded; waits on the network, not on
// a fixed sleep).
inline bool PollUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    net::HttpClient::Poll();
    if (done()) return true;
    net::HttpClient::Wait(20);
  }
  net::HttpClient::Poll();
  return done();
}

}  // namespace nettest
