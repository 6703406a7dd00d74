/*
 * Performs one HTTPS GET through libcurl's easy interface, keeping the body in memory under the
 * request's size cap and reporting progress through the request's callbacks. get sets up the
 * handle and hands curl a Sink as write data. curl then calls append_body for each received piece;
 * on its first call it reads the status and declared length and decides whether progress is
 * reported. After the transfer, get turns curl's result into an error text or a Response. curl's
 * global state is set up once per process, before any handle is made.
 */
#include "updater/http.h"

#include "commands/curl_handles.h"

#include <curl/curl.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace vocanta::updater {
namespace {

using commands::append_header;
using commands::CurlEasy;
using commands::CurlHeaders;

// libcurl's global initialisation must not run concurrently, so call_once runs it a single time
// however many threads call get.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State shared by get and append_body for one transfer. started flips on the first write, report
// holds whether that response was a 2xx, and too_long tells get that the write stopped for the cap
// rather than for another error.
struct Sink {
  const GetRequest* request;
  CURL* curl;
  std::vector<unsigned char> body;
  bool started = false;
  bool report = false;
  bool too_long = false;
};

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* opaque) {
  auto* sink = static_cast<Sink*>(opaque);
  const std::size_t n = size * count;
  // The first write comes after the headers, so the status and Content-Length are known here.
  // length stays -1 when the server declares none, which on_start receives as nullopt.
  if (!sink->started) {
    sink->started = true;
    long status = 0;
    curl_easy_getinfo(sink->curl, CURLINFO_RESPONSE_CODE, &status);
    // An error page is no download: its progress is not reported.
    sink->report = status >= 200 && status <= 299;
    curl_off_t length = -1;
    curl_easy_getinfo(sink->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (sink->report && sink->request->on_start) {
      sink->request->on_start(length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
    }
  }
  // Returning fewer bytes than given makes curl abort with a write error; too_long marks the abort
  // so get reports the cap. With max_body 100, 80 bytes held and a 30-byte piece, 110 > 100, so
  // the piece is dropped.
  if (sink->body.size() + n > sink->request->max_body) {
    sink->too_long = true;
    return 0;
  }
  sink->body.insert(sink->body.end(), data, data + n);
  if (sink->report && sink->request->on_chunk) sink->request->on_chunk(n);
  return n;
}

}  // namespace

std::expected<Response, std::string> get(const GetRequest& request) {
  init_curl_once();
  const CurlEasy curl(curl_easy_init());
  CurlHeaders headers;
  const std::string accept = "Accept: " + request.accept;
  if (!curl || !append_header(headers, accept.c_str())) {
    return std::unexpected(std::string("out of memory"));
  }
  char error_buffer[CURL_ERROR_SIZE] = {};
  // Brace initialisation leaves the three flags at their defaults and the body empty.
  Sink sink{&request, curl.get(), {}};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // An empty proxy string turns off proxies, including any set through environment variables.
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_USERAGENT, request.user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  // Rejects up front a body whose declared length exceeds the cap; append_body still enforces the
  // cap for bodies sent without a length.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
#ifdef VOCANTA_UPDATER_TEST_TRUST
  // Test builds only: the loopback test server's self-signed certificate.
  if (const char* ca = std::getenv("VOCANTA_UPDATER_TEST_CA")) {
    curl_easy_setopt(c, CURLOPT_CAINFO, ca);
  }
#endif
  const CURLcode code = curl_easy_perform(c);
  // Checked before the general failure, since a too_long abort also reaches here as a write error.
  if (sink.too_long || code == CURLE_FILESIZE_EXCEEDED) {
    return std::unexpected("the download is larger than " + std::to_string(request.max_body) +
                           " bytes");
  }
  if (code != CURLE_OK) {
    return std::unexpected(std::string(error_buffer[0] != '\0' ? error_buffer
                                                               : curl_easy_strerror(code)));
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // An empty body never reaches append_body, so on_start is called here instead, once, for a 2xx
  // response.
  if (!sink.started && request.on_start && status >= 200 && status <= 299) {
    curl_off_t length = -1;
    curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    request.on_start(length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
  }
  Response response;
  response.status = status;
  response.body = std::move(sink.body);
  return response;
}

}  // namespace vocanta::updater
