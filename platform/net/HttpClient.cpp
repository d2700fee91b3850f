/*
 * Turns GET and POST calls into curl easy handles that run on the shared CurlMulti loop. Get and
 * Post both go through Start, which checks the headers, sets up the handle and passes it on with
 * an HttpTransfer. That object gathers the body in OnData and builds the single HttpResponse in
 * OnFinished. The other calls forward to the loop or use one shared set of default options.
 */
#include "platform/net/HttpClient.h"

#include <memory>
#include <string_view>

#include "platform/engine/Context.h"
#include "platform/net/CurlMulti.h"
#include "platform/net/QueryString.h"

namespace net {
namespace {

class HttpTransfer : public Transfer {
 public:
  HttpTransfer(HttpCompletion done, size_t maxBody, curl_slist* headers)
      : done_(std::move(done)), maxBody_(maxBody), headers_(headers) {}
  // curl keeps only a pointer to the header list, so the list lives as long as this object;
  // freeing a null list does nothing.
  ~HttpTransfer() override { curl_slist_free_all(headers_); }

  bool OnData(std::string_view bytes) override {
    // A body of exactly maxBody_ bytes still passes: with a limit of 10 and 8 held, 2 more fit but
    // 3 are refused whole. The flag lets OnFinished name the limit as the cause.
    if (body_.size() + bytes.size() > maxBody_) {
      tooLarge_ = true;
      return false;
    }
    body_.append(bytes);
    return true;
  }

  void OnFinished(const TransferResult& result) override {
    HttpResponse response;
    // Copied on failure too, so a status may accompany hasResponse == false.
    response.status = result.status;
    if (result.code == CURLE_OK) {
      response.hasResponse = true;
      response.body = std::move(body_);
    } else {
      response.error = tooLarge_
                           ? "response body larger than " + std::to_string(maxBody_) + " bytes"
                           : result.error;
    }
    if (done_) done_(response);
  }

 private:
  HttpCompletion done_;
  size_t maxBody_;
  curl_slist* headers_;
  std::string body_;
  bool tooLarge_ = false;
};

bool ValidHeader(const std::pair<std::string, std::string>& header) {
  const auto& [name, value] = header;
  // A CR or LF would start a new header line, and a colon would end the name early.
  if (name.empty() || name.find_first_of("\r\n:") != std::string::npos) return false;
  return value.find_first_of("\r\n") == std::string::npos;
}

HttpClient::RequestId Start(const std::string& url, const HttpHeaders& headers,
                            const std::string* body, HttpCompletion done,
                            const HttpOptions& options) {
  auto& multi = CurlMulti::Instance();
  curl_slist* list = nullptr;
  for (const auto& header : headers) {
    if (!ValidHeader(header)) {
      // No transfer owns the partly built list yet, so it is freed here and the transfer gets
      // null.
      curl_slist_free_all(list);
      auto transfer =
          std::make_unique<HttpTransfer>(std::move(done), options.maxBodyBytes, nullptr);
      return multi.Fail(std::move(transfer), "invalid request header \"" + header.first + "\"");
    }
    // "Name;" is how curl sends a header with an empty value.
    std::string line =
        header.second.empty() ? header.first + ";" : header.first + ": " + header.second;
    if (curl_slist* grown = curl_slist_append(list, line.c_str())) list = grown;
  }
  auto transfer = std::make_unique<HttpTransfer>(std::move(done), options.maxBodyBytes, list);
  CURL* easy = curl_easy_init();
  if (easy) {
    ApplyCommonOptions(easy, EncodeUrl(url), options.connectTimeout, options.totalTimeout,
                       options.maxRedirects);
    if (list) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
    // Null means GET; an empty string is still a POST, with length 0.
    if (body) {
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      // The size must come first: curl copies the body during the next call and would otherwise
      // stop at the first zero byte. The copy is needed because Post's string is gone once Post
      // returns.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
      curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body->data());
    }
  }
  return multi.Start(easy, std::move(transfer));
}

}  // namespace

HttpClient::RequestId HttpClient::Get(const std::string& url, const HttpHeaders& headers,
                                      HttpCompletion done, const HttpOptions& options) {
  return Start(url, headers, nullptr, std::move(done), options);
}

HttpClient::RequestId HttpClient::Post(const std::string& url, const HttpHeaders& headers,
                                       std::string body, HttpCompletion done,
                                       const HttpOptions& options) {
  return Start(url, headers, &body, std::move(done), options);
}

namespace {
HttpOptions& DefaultOptions() {
  static HttpOptions options;
  return options;
}
// Every engine context starts with the built-in defaults.
const bool kDefaultsReset = engine::ShutdownHooks::Register([] { DefaultOptions() = {}; });
}  // namespace

// This refers to the live object, so a later SetDefaults shows through it.
const HttpOptions& HttpClient::Defaults() {
  return DefaultOptions();
}
void HttpClient::SetDefaults(const HttpOptions& options) {
  DefaultOptions() = options;
}

bool HttpClient::Cancel(RequestId id) {
  return CurlMulti::Instance().Cancel(id);
}
void HttpClient::Poll() {
  CurlMulti::Instance().Poll();
}
void HttpClient::Wait(int timeoutMs) {
  CurlMulti::Instance().Wait(timeoutMs);
}
size_t HttpClient::Pending() {
  return CurlMulti::Instance().Pending();
}

}  // namespace net
