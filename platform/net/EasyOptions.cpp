/*
 * Sets up a curl easy handle with the caller's URL, time-outs and redirect bound, plus fixed
 * protocol, TLS and signal settings.
 */
#include "platform/net/EasyOptions.h"

namespace net {

void ApplyCommonOptions(CURL* easy, const std::string& url,
                        std::chrono::milliseconds connectTimeout,
                        std::chrono::milliseconds totalTimeout, long maxRedirects) {
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // With zero redirects, following is switched off, so a 3xx comes back as an ordinary response
  // instead of failing as one redirect too many.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, maxRedirects > 0 ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, maxRedirects);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout.count()));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(totalTimeout.count()));
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
}

}  // namespace net
