// Starts the development server (built over the bundle fixture folder) on a
// free loopback port and talks HTTP to it.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

// posix_spawn below hands this environment to the server, so it includes the G_DEBUG value set in
// the constructor.
extern char** environ;

namespace {

// Owns one server process. The constructor starts it with standard output on a pipe and reads only
// its first line. The destructor kills and reaps it, and terminate() ends it by SIGTERM instead so
// a test can see the exit status.
class Server {
 public:
  Server() {
    // A libsoup warning about our use of it ends the server, so tests see it.
    setenv("G_DEBUG", "fatal-criticals", 1);
    int fds[2];
    // If the pipe cannot be made, no server is started; first_line_ stays empty and url() returns
    // "", so the tests fail on their expectations.
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    // Port 0 lets the server choose a free port, which then appears in the first line it prints.
    char* argv[] = {const_cast<char*>(VOCANTA_SERVE_FIXTURE), const_cast<char*>("--port"),
                    const_cast<char*>("0"), nullptr};
    // Left at -1 on failure so the destructor neither kills nor waits for anything.
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end is closed so that, if the server exits without printing, read_line
    // sees end of file rather than blocking.
    close(fds[1]);
    first_line_ = read_line(fds[0]);
    close(fds[0]);
  }
  ~Server() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  const std::string& first_line() const { return first_line_; }
  std::string url() const {
    const std::string prefix = "listening on ";
    return first_line_.starts_with(prefix) ? first_line_.substr(prefix.size()) : "";
  }
  // Sends SIGTERM and returns the wait status.
  int terminate() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    // Reset so the destructor does not signal or wait for a process that is already reaped.
    pid_ = -1;
    return status;
  }

 private:
  static std::string read_line(int fd) {
    std::string line;
    char c = 0;
    while (read(fd, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  pid_t pid_ = -1;
  std::string first_line_;
};

struct Reply {
  long status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

// libcurl write callback: appends each chunk to the body string and returns the full byte count,
// telling libcurl the whole chunk was taken.
size_t collect_body(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Called once per header line, the status line and the closing blank line included; lines without
// a colon are skipped. Example: "Content-Type: audio/mpeg\r\n" stores "content-type" as
// "audio/mpeg". A repeated header keeps only its last value.
size_t collect_header(char* data, size_t size, size_t count, void* out) {
  const std::string line(data, size * count);
  const auto colon = line.find(':');
  if (colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
    auto value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    value.erase(value.find_last_not_of("\r\n") + 1);
    (*static_cast<std::map<std::string, std::string>*>(out))[name] = value;
  }
  return size * count;
}

Reply fetch(const std::string& url, const char* method = "GET") {
  Reply reply;
  const std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, method);
  // NOBODY makes libcurl expect no body after the HEAD request that CUSTOMREQUEST sets.
  if (std::string_view(method) == "HEAD") curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, collect_header);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &reply.headers);
  // On a transport failure status stays 0, so the tests' status checks fail rather than read
  // garbage.
  if (curl_easy_perform(curl.get()) == CURLE_OK) {
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &reply.status);
  }
  return reply;
}

// Reads the same file straight from the fixture folder to compare with what the server sends; a
// file that cannot be opened gives "".
std::string fixture_file(const char* relative) {
  std::ifstream in(std::filesystem::path(FIXTURE_DIR) / relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Serve : public testing::Test {
 protected:
  // One server is shared by all Serve tests: it is started before the first and killed after the
  // last.
  static void SetUpTestSuite() { server_ = std::make_unique<Server>(); }
  static void TearDownTestSuite() { server_.reset(); }
  static std::string url(const std::string& path) { return server_->url() + path; }
  inline static std::unique_ptr<Server> server_;
};

TEST_F(Serve, PrintsItsLoopbackAddressFirst) {
  EXPECT_TRUE(server_->first_line().starts_with("listening on http://127.0.0.1:"))
      << server_->first_line();
  EXPECT_TRUE(server_->url().ends_with("/"));
  // The printed address must carry the port actually bound, not the 0 passed on the command line.
  EXPECT_NE(server_->url(), "http://127.0.0.1:0/");
}

TEST_F(Serve, GetAnswersWithTheAssetAndItsKey) {
  auto reply = fetch(url("data/audio/caf%C3%A9.mp3"));
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.headers["content-type"], "audio/mpeg");
  // The asset header keeps the request's percent-encoding, while the fixture is read under its
  // decoded name.
  EXPECT_EQ(reply.headers["x-vocanta-asset"], "/data/audio/caf%C3%A9.mp3");
  EXPECT_EQ(reply.body, fixture_file("data/audio/café.mp3"));
  EXPECT_EQ(reply.headers["content-length"], std::to_string(reply.body.size()));
}

TEST_F(Serve, UnknownPathGetsTheDocumentNamedAsSuch) {
  // The empty path, a folder and a missing file all fall back to index.html with status 200.
  for (const char* path : {"", "data/flashcards/", "data/audio/nothing.mp3"}) {
    auto reply = fetch(url(path));
    EXPECT_EQ(reply.status, 200) << path;
    EXPECT_EQ(reply.headers["content-type"], "text/html") << path;
    EXPECT_EQ(reply.headers["x-vocanta-asset"], "/index.html") << path;
    EXPECT_EQ(reply.body, fixture_file("index.html")) << path;
  }
}

TEST_F(Serve, HeadSendsHeadersWithTheFullLengthAndNoBody) {
  auto reply = fetch(url("sounds/ding.wav"), "HEAD");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.headers["content-type"], "audio/x-wav");
  EXPECT_EQ(reply.headers["x-vocanta-asset"], "/sounds/ding.wav");
  EXPECT_EQ(reply.headers["content-length"], std::to_string(fixture_file("sounds/ding.wav").size()));
  EXPECT_EQ(reply.body, "");
}

TEST_F(Serve, EmptyAssetIsServedEmpty) {
  auto reply = fetch(url("scss/_empty.scss"));
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.headers["x-vocanta-asset"], "/scss/_empty.scss");
  EXPECT_EQ(reply.headers["content-length"], "0");
  EXPECT_EQ(reply.body, "");
}

TEST_F(Serve, OtherMethodsAreRefused) {
  for (const char* method : {"POST", "PUT", "DELETE"}) {
    auto reply = fetch(url("index.html"), method);
    EXPECT_EQ(reply.status, 405) << method;
    EXPECT_EQ(reply.headers["allow"], "GET, HEAD") << method;
  }
}

// Uses a server of its own, separate from the suite's shared one, because terminate() ends the
// process.
TEST(ServeLifetime, ExitsCleanlyOnSigterm) {
  Server server;
  ASSERT_FALSE(server.url().empty());
  const int status = server.terminate();
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
