/*
 * Sends a JSON POST with libcurl on the calling thread and returns the response body as text.
 * http_post rejects addresses containing a NUL, takes a place in a process-wide count of calls in
 * flight and initialises libcurl once. It then runs perform, which configures one easy handle and
 * collects the body through append_body into a BodySink. Transfer carries the curl code, HTTP
 * status, error text and body back, and http_post turns a failed code into a "request: ", "read: "
 * or "read body: " message.
 */
#include "commands/http_post.h"

#include "commands/curl_handles.h"
#include "bundle/utf8.h"

#include <atomic>
#include <mutex>

namespace vocanta::commands {
namespace {

// curl_global_init must run before handles are made; call_once makes concurrent first calls run it
// exactly once.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct BodySink {
  std::string bytes;
};

// Refusing more than the cap makes the transfer fail with the client's own
// write error, as for a declared length above the cap.
std::size_t append_body(char* data, std::size_t size, std::size_t count, void* sink) {
  auto& body = static_cast<BodySink*>(sink)->bytes;
  const std::size_t n = size * count;
  // Example: with 100 bytes short of the cap already stored, a 200-byte chunk returns 0, and curl
  // treats any return other than n as a write error.
  if (body.size() + n > max_response_body) return 0;
  body.append(data, n);
  return n;
}

struct Transfer {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string error;
  std::string body;
};

// One place in the count of calls in flight, held for the call's life.
class InFlight {
 public:
  // fetch_add always counts the call, even past the limit, and the destructor always uncounts it,
  // so the count stays balanced whether or not a place was taken. With a limit of 4 and four calls
  // counted, fetch_add returns 4 and taken_ is false.
  explicit InFlight(int limit) : taken_(count_.fetch_add(1) < limit) {}
  ~InFlight() { count_.fetch_sub(1); }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;
  bool taken() const { return taken_; }

 private:
  static inline std::atomic<int> count_{0};
  bool taken_;
};

Transfer perform(const std::string& url, std::string_view body, const PostLimits& limits) {
  Transfer transfer;
  const CurlEasy curl(curl_easy_init());
  CurlHeaders headers;
  // "Accept:" and "Expect:" with no value remove curl's default headers; without Expect, curl does
  // not wait for a 100-continue reply before sending the body.
  if (!curl || !append_header(headers, "Content-Type: application/json") ||
      !append_header(headers, "Accept:") || !append_header(headers, "Expect:")) {
    // Any setup failure is reported as out of memory; status stays 0, so http_post reports it as a
    // request error.
    transfer.code = CURLE_OUT_OF_MEMORY;
    return transfer;
  }
  char error_buffer[CURL_ERROR_SIZE] = {};
  BodySink sink;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  // POSTFIELDS does not copy the data, so body must outlive curl_easy_perform; the explicit size
  // lets bodies containing NUL bytes be sent whole.
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  // A response whose declared length exceeds the cap is refused before its body is read;
  // append_body enforces the cap when no length is declared.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_response_body));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
  // Fewer than 1 byte per second for stall_timeout seconds aborts the transfer.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall_timeout.count()));
  transfer.code = curl_easy_perform(c);
  // status stays 0 when no response line arrived, which http_post uses to tell connection failures
  // from failures while reading.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &transfer.status);
  // The error buffer's detail is preferred; it is empty when curl had nothing specific to add.
  transfer.error = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(transfer.code);
  transfer.body = std::move(sink.bytes);
  return transfer;
}

}  // namespace

std::expected<std::string, std::string> http_post(std::string_view url, std::string_view body,
                                                  const PostLimits& limits) {
  // The client reads the address as a C string and would stop at a NUL.
  if (url.find('\0') != std::string_view::npos) {
    return std::unexpected(std::string("request: address contains a NUL character"));
  }
  // The place is held until http_post returns, on the error paths as well.
  const InFlight slot(limits.max_in_flight);
  if (!slot.taken()) {
    return std::unexpected("request: " + std::to_string(limits.max_in_flight) +
                           " requests are already waiting for an answer");
  }
  init_curl_once();
  const Transfer transfer = perform(std::string(url), body, limits);
  if (transfer.code != CURLE_OK) {
    if (transfer.status == 0) return std::unexpected("request: " + transfer.error);
    // With a status already received, the prefix depends on it: below 400 gives "read: ", 400 and
    // above gives "read body: ".
    return std::unexpected((transfer.status < 400 ? "read: " : "read body: ") + transfer.error);
  }
  // The body is returned whatever the HTTP status, passed through to_utf8_lossy.
  return text::to_utf8_lossy(transfer.body);
}

}  // namespace vocanta::commands
