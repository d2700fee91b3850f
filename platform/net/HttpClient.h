#pragma once
// Asynchronous HTTP requests on the shared multi loop (see CurlMulti). Each request gets exactly
// one completion, delivered from the frame loop's network step (or a direct Poll), never inside
// the call that starts it. TLS peers are verified; redirects are followed up to a bound, and a
// POST is sent again as a POST with its body, whatever the redirect's status.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace net {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
  // False when the request ended without a complete response: connection failure, time-out,
  // cancel, a body above the size limit or a rejected request. `error` says which.
  bool hasResponse = false;
  long status = 0;  // HTTP status of the final response
  std::string body;
  std::string error;
};

struct HttpOptions {
  std::chrono::milliseconds connectTimeout{10'000};
  std::chrono::milliseconds totalTimeout{30'000};  // whole request, redirects included
  long maxRedirects = 5;
  size_t maxBodyBytes = 64u << 20;
};

using HttpCompletion = std::function<void(const HttpResponse&)>;

class HttpClient {
 public:
  using RequestId = uint64_t;

  // `url` goes through EncodeUrl first. Header names and values must not hold CR or LF, and
  // names not ':'; a request with such a header completes without a response.
  static RequestId Get(const std::string& url, const HttpHeaders& headers, HttpCompletion done,
                       const HttpOptions& options);
  static RequestId Post(const std::string& url, const HttpHeaders& headers, std::string body,
                        HttpCompletion done, const HttpOptions& options);
  // The same with the defaults (back to the built-in ones when an engine context ends).
  static RequestId Get(const std::string& url, const HttpHeaders& headers, HttpCompletion done) {
    return Get(url, headers, std::move(done), Defaults());
  }
  static RequestId Post(const std::string& url, const HttpHeaders& headers, std::string body,
                        HttpCompletion done) {
    return Post(url, headers, std::move(body), std::move(done), Defaults());
  }

  // Options of requests started without their own (HttpOptions{} until changed).
  static const HttpOptions& Defaults();
  static void SetDefaults(const HttpOptions& options);

  // Aborts a request in flight; its completion still runs once (no response, "cancelled").
  static bool Cancel(RequestId id);

  // Advances requests and runs due completions; the frame loop calls this every frame.
  static void Poll();
  // Blocks until network activity or `timeoutMs`; for waiting without a frame loop.
  static void Wait(int timeoutMs);
  // Transfers of the shared loop not yet completed.
  static size_t Pending();
};

}  // namespace net
