// Owners for the libcurl handles http_post holds.
#pragma once

#include <curl/curl.h>

#include <memory>

namespace vocanta::commands {

struct EasyCleanup {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using CurlEasy = std::unique_ptr<CURL, EasyCleanup>;

struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlHeaders = std::unique_ptr<curl_slist, SlistFree>;

// Appends a header line; the list stays owned when curl cannot allocate.
inline bool append_header(CurlHeaders& headers, const char* line) {
  curl_slist* extended = curl_slist_append(headers.get(), line);
  if (extended == nullptr) return false;
  static_cast<void>(headers.release());
  headers.reset(extended);
  return true;
}

}  // namespace vocanta::commands
