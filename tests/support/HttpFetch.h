#pragma once
// A plain blocking HTTP client for tests (libcurl easy interface), reporting transfer errors as
// they are, so tests can tell a dropped connection from a time-out or an HTTP status.

#include <chrono>
#include <cstdint>
#include <string>

namespace testsupport {

struct FetchOptions {
  std::chrono::milliseconds timeout{30000};  // whole transfer
  bool head = false;                         // HEAD instead of GET
  bool pathAsIs = false;                     // send "../" segments unchanged
};

struct FetchResult {
  int curlCode = 0;            // CURLE_OK (0) when the transfer completed
  std::string curlError;       // libcurl's text for curlCode
  long status = 0;             // HTTP status, 0 without a response
  int64_t contentLength = -1;  // the Content-Length header, -1 without one
  std::string body;            // what arrived, complete or not

  bool Ok() const { return curlCode == 0 && status == 200; }
};

FetchResult Fetch(const std::string& url, const FetchOptions& options = {});

}  // namespace testsupport
