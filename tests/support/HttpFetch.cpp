/*
 * Performs one blocking transfer with a fresh libcurl handle, collecting the body through a write
 * callback. Errors are returned in the result, next to whatever part of the body had arrived.
 */
#include "tests/support/HttpFetch.h"

#include <curl/curl.h>

namespace testsupport {

namespace {

// libcurl takes a return value other than the number of bytes offered as a write error and aborts
// the transfer.
size_t Append(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

}  // namespace

FetchResult Fetch(const std::string& url, const FetchOptions& options) {
  FetchResult result;
  CURL* curl = curl_easy_init();
  if (!curl) {
    result.curlCode = CURLE_FAILED_INIT;
    result.curlError = curl_easy_strerror(CURLE_FAILED_INIT);
    return result;
  }
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Keeps libcurl from using signals for time-outs, which matters in programs with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
  if (options.head) curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  if (options.pathAsIs) curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
  CURLcode code = curl_easy_perform(curl);
  result.curlCode = static_cast<int>(code);
  result.curlError = curl_easy_strerror(code);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  // libcurl reports -1 for an unknown length, the same value the result starts with.
  curl_off_t length = -1;
  if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK) {
    result.contentLength = static_cast<int64_t>(length);
  }
  curl_easy_cleanup(curl);
  return result;
}

}  // namespace testsupport
