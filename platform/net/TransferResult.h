#pragma once
// How a transfer ended: for one libcurl transfer (the multi handle fills `code`, `status`,
// `aborted`, `error`) and for one job of the asset layer's transfer loop, which also reports the
// outcome of writing and verifying a file and carries a text fetch's body.

#include <curl/curl.h>

#include <string>

namespace net {

struct TransferResult {
  bool ok = false;           // the whole answer arrived (a file job: written and verified too)
  CURLcode code = CURLE_OK;  // CURLE_OK: a complete response arrived
  long status = 0;           // HTTP status of the last response, 0 when none (copies: 0)
  bool aborted = false;      // cancelled through CurlMulti::Cancel
  std::string body;          // the transfer loop's text fetches
  std::string error;         // empty on success
};

}  // namespace net
