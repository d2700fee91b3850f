#pragma once
// Options every transfer of the system shares: HTTP(S) only, verified TLS, bounded redirects,
// explicit time-outs, no signals (the loop runs inside the frame).

#include <curl/curl.h>

#include <chrono>
#include <string>

namespace net {

void ApplyCommonOptions(CURL* easy, const std::string& url,
                        std::chrono::milliseconds connectTimeout,
                        std::chrono::milliseconds totalTimeout, long maxRedirects);

}  // namespace net
