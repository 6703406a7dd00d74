/*
 * Tests http_post against loopback servers that each run on a background thread. OneShotServer
 * accepts one connection, reads a whole request using its Content-Length, sends canned bytes and
 * then drains until the client closes. SilentServer accepts connections and never replies. The
 * tests check the exact request sent, how bodies are returned and capped, the error prefix for
 * each failing stage, and the timeouts and in-flight limit set through PostLimits. Each server's
 * destructor joins its thread, so a server scoped in a block has finished with its connection when
 * the block ends.
 */
#include "commands/http_post.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <vector>
#include <thread>

namespace {

using vocanta::commands::http_post;
using vocanta::commands::max_response_body;
using vocanta::commands::PostLimits;
using namespace std::chrono_literals;

int loopback_listener(int backlog, std::uint16_t& port) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener, backlog);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return listener;
}

// Accepts every connection and never answers, as a hung server does.
class SilentServer {
 public:
  // port_ is declared before listener_, so its zero initializer runs first and does not overwrite
  // the port that loopback_listener writes.
  SilentServer() : listener_(loopback_listener(16, port_)) {
    thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
  }
  ~SilentServer() {
    // serve polls with a 20 ms timeout, so it sees the stop request within that time and the join
    // returns.
    thread_.request_stop();
    thread_.join();
    // connections_ is written only by the serving thread, so it is closed only after the join.
    for (int connection : connections_) close(connection);
    close(listener_);
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  int accepted() const { return accepted_.load(); }
  // Until `count` connections were accepted, or false after 10 s.
  bool wait_for(int count) const {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (accepted() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

 private:
  void serve(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      pollfd ready{listener_, POLLIN, 0};
      // A timed poll keeps accept from blocking forever, so the loop can keep rechecking the stop
      // token.
      if (poll(&ready, 1, 20) <= 0) continue;
      const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      connections_.push_back(connection);
      accepted_.fetch_add(1);
    }
  }

  std::uint16_t port_ = 0;
  int listener_;
  std::vector<int> connections_;
  std::atomic<int> accepted_{0};
  std::jthread thread_;
};

// Accepts one connection on a loopback port, records the request and sends
// a canned response.
class OneShotServer {
 public:
  explicit OneShotServer(std::string response) : response_(std::move(response)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 1);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // The thread starts last, once the listener exists and port_ is known.
    thread_ = std::jthread([this] { serve(); });
  }
  ~OneShotServer() {
    // The join returns once serve finishes, which is after the client has closed its side of the
    // connection.
    thread_.join();
    close(listener_);
  }
  OneShotServer(const OneShotServer&) = delete;
  OneShotServer& operator=(const OneShotServer&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/echo"; }
  // Valid once the client has its answer.
  const std::string& request() const { return request_; }

 private:
  void serve() {
    const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return;
    read_request(connection);
    for (std::string_view rest = response_; !rest.empty();) {
      // Loops over partial sends. MSG_NOSIGNAL turns a write to a client that already hung up, as
      // after an oversize body, into an error instead of SIGPIPE.
      const ssize_t n = send(connection, rest.data(), rest.size(), MSG_NOSIGNAL);
      if (n <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // Closing the write side marks the end of the response, which is the only end a response
    // without Content-Length has.
    shutdown(connection, SHUT_WR);
    char drain[4096];
    // Reading until the client closes means the server never closes with unread data, which on TCP
    // would send a reset and could cut off the client's read.
    while (recv(connection, drain, sizeof drain, 0) > 0) {
    }
    close(connection);
  }

  void read_request(int connection) {
    char buffer[65536];
    std::size_t expected = std::string::npos;
    // Reads until the header end is seen and the declared body has arrived. For example, with
    // headers ending at offset 100 and Content-Length 5, expected is 100 + 4 + 5 = 109.
    while (expected == std::string::npos || request_.size() < expected) {
      const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request_.append(buffer, static_cast<std::size_t>(n));
      const auto end = request_.find("\r\n\r\n");
      if (expected == std::string::npos && end != std::string::npos) {
        expected = end + 4 + content_length();
      }
    }
  }

  std::size_t content_length() const {
    std::string lower = request_;
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto at = lower.find("\r\ncontent-length:");
    // 17 is the length of "\r\ncontent-length:", and stoul skips the spaces after the colon. The
    // search runs on a lowercased copy so any header casing matches.
    return at == std::string::npos ? 0 : std::stoul(lower.substr(at + 17));
  }

  std::string response_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::string request_;
  std::jthread thread_;
};

std::string response(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

std::string headers_of(const std::string& request) {
  // The +2 keeps the CRLF of the last header line, so every header line ends in a newline.
  return request.substr(0, request.find("\r\n\r\n") + 2);
}

TEST(HttpPost, SendsJsonBodyWithOnlyTheContentTypeHeader) {
  const std::string body = "{\"text\":\"" + std::string(3000, 'a') + " ol\xC3\xA1\"}";
  std::string request;
  {
    OneShotServer server(response(200, "{\"ok\":true}"));
    EXPECT_EQ(http_post(server.url(), body).value(), "{\"ok\":true}");
    // Copied while the server is still in scope; the block's end then joins its thread.
    request = server.request();
  }
  const std::string headers = headers_of(request);
  EXPECT_TRUE(headers.starts_with("POST /api/echo HTTP/1.1\r\n")) << headers;
  EXPECT_NE(headers.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << headers;
  EXPECT_NE(headers.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"),
            std::string::npos);
  // Host and Content-Length belong to HTTP itself; nothing else is added.
  EXPECT_EQ(std::ranges::count(headers, '\n'), 4) << headers;
  EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4), body);
}

TEST(HttpPost, ErrorStatusStillReturnsTheBody) {
  OneShotServer server(response(500, "{\"error\":\"quota\"}"));
  EXPECT_EQ(http_post(server.url(), "{}").value(), "{\"error\":\"quota\"}");
}

TEST(HttpPost, InvalidUtf8BecomesReplacementCharacters) {
  OneShotServer server(response(200, "caf\xE9 \xFF!"));
  // 0xE9 and 0xFF are each replaced by U+FFFD, encoded as EF BF BD.
  EXPECT_EQ(http_post(server.url(), "{}").value(), "caf\xEF\xBF\xBD \xEF\xBF\xBD!");
}

TEST(HttpPost, BodyOfExactlyTheCapIsRead) {
  OneShotServer server(response(200, std::string(max_response_body, 'x')));
  EXPECT_EQ(http_post(server.url(), "{}").value().size(), max_response_body);
}

TEST(HttpPost, LongerBodyFailsWithThePrefixOfItsStatus) {
  const std::string long_body(max_response_body + 1, 'x');
  {
    // The declared length is over the cap, so the failure carries a "read: " prefix.
    OneShotServer declared(response(200, long_body));
    const auto result = http_post(declared.url(), "{}");
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().starts_with("read: ")) << result.error();
  }
  {
    // No declared length: the cap has to hold while the body streams in.
    OneShotServer streamed("HTTP/1.1 404 X\r\nConnection: close\r\n\r\n" + long_body);
    const auto result = http_post(streamed.url(), "{}");
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().starts_with("read body: ")) << result.error();
  }
}

TEST(HttpPost, BodyCutShortFailsWithReadPrefix) {
  // The response declares 100 bytes but sends 5 before closing.
  OneShotServer server("HTTP/1.1 200 X\r\nContent-Length: 100\r\nConnection: close\r\n\r\nshort");
  const auto result = http_post(server.url(), "{}");
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().starts_with("read: ")) << result.error();
}

TEST(HttpPost, NoResponseGivesRequestPrefix) {
  int closed_port = 0;
  {
    OneShotServer server(response(200, ""));
    closed_port = std::stoi(server.url().substr(17));
    http_post(server.url(), "{}");
  }
  for (const std::string& url : std::vector<std::string>{
        "http://nonexistent.invalid/", "file:///etc/passwd", "ftp://127.0.0.1/",
        "not an address", "http://127.0.0.1:" + std::to_string(closed_port) + "/",
        std::string("http://127.0.0.1\0.example/", 26)}) {
    const auto result = http_post(url, "{}");
    ASSERT_FALSE(result.has_value()) << url;
    EXPECT_TRUE(result.error().starts_with("request: ")) << url << ": " << result.error();
  }
}

TEST(HttpPost, ASilentServerIsGivenUpAndCallsBeyondTheCapFailAtOnce) {
  SilentServer server;
  const PostLimits limits{.connect_timeout = 2s, .stall_timeout = 1s, .max_in_flight = 2};
  std::vector<std::future<std::expected<std::string, std::string>>> waiting;
  for (int i = 0; i < 2; ++i) {
    waiting.push_back(std::async(std::launch::async, [&] { return http_post(server.url(), "{}", limits); }));
  }
  // Both calls must be connected and holding their places before the extra call is made.
  ASSERT_TRUE(server.wait_for(2));
  const auto extra = http_post(server.url(), "{}", limits);
  ASSERT_FALSE(extra.has_value());
  // The third call is refused at once, and the accepted count shows it never connected.
  EXPECT_EQ(extra.error(), "request: 2 requests are already waiting for an answer");
  EXPECT_EQ(server.accepted(), 2) << "the refused call connected";
  for (auto& call : waiting) {
    // Each held call fails once the 1 s stall timeout passes without an answer.
    const auto result = call.get();
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().starts_with("request: ")) << result.error();
  }
  // The places are free again.
  const auto later = http_post(server.url(), "{}", limits);
  ASSERT_FALSE(later.has_value());
  EXPECT_TRUE(later.error().starts_with("request: ")) << later.error();
  // The later call connected, making three accepted connections, and then also stalled out.
  EXPECT_EQ(server.accepted(), 3);
}

TEST(HttpPost, AConnectionThatIsNeverAcceptedTimesOut) {
  // A listener whose queue is full lets new connections hang unanswered.
  std::uint16_t port = 0;
  const int listener = loopback_listener(0, port);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  std::vector<int> fillers;
  // Non-blocking sockets let these connects fill the backlog-0 queue without blocking the test.
  for (int i = 0; i < 4; ++i) {
    const int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers.push_back(filler);
  }
  const PostLimits limits{.connect_timeout = 500ms, .stall_timeout = 30s, .max_in_flight = 2};
  const auto start = std::chrono::steady_clock::now();
  const auto result = http_post("http://127.0.0.1:" + std::to_string(port) + "/", "{}", limits);
  const auto took = std::chrono::steady_clock::now() - start;
  for (int filler : fillers) close(filler);
  close(listener);
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().starts_with("request: ")) << result.error();
  // The bound is well below the 30 s stall timeout, so the 500 ms connect timeout must be what
  // ended the call.
  EXPECT_LT(took, 20s);
}

}  // namespace
