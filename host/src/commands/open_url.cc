/*
 * Checks that an address uses an allowed scheme, then runs the opener program directly with
 * posix_spawnp and waits for it to finish. check_address lower-cases the text before the first
 * colon and looks it up in allowed_schemes. run builds a two-entry argument vector and maps the
 * child's end into error text. open_url calls them in that order, so a refused address never
 * starts a process.
 */
#include "commands/open_url.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <system_error>

// Passed to posix_spawnp, so the opener inherits this process's environment.
extern char** environ;

namespace vocanta::commands {
namespace {

constexpr std::array<std::string_view, 3> allowed_schemes{"http", "https", "mailto"};

std::expected<void, std::string> check_address(std::string_view url) {
  if (url.find('\0') != std::string_view::npos) {
    return std::unexpected(std::string("open: address contains a NUL character"));
  }
  const auto colon = url.find(':');
  std::string scheme(url.substr(0, colon == std::string_view::npos ? 0 : colon));
  std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  if (std::ranges::find(allowed_schemes, scheme) == allowed_schemes.end()) {
    return std::unexpected(std::string("open: only http:, https: and mailto: addresses are opened"));
  }
  return {};
}

std::expected<void, std::string> run(const std::string& opener, std::string_view url) {
  std::string address(url);
  // argv needs char*; posix_spawnp copies the strings into the child, so address only has to live
  // until the call returns.
  char* argv[] = {const_cast<char*>(opener.c_str()), address.data(), nullptr};
  pid_t pid = 0;
  if (const int error = posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv, environ)) {
    return std::unexpected("open: cannot start " + opener + ": " +
                           std::error_code(error, std::system_category()).message());
  }
  int status = 0;
  // The wait is retried when a signal interrupts it, and it reaps the child so that no zombie is
  // left.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return std::unexpected("open: " + std::error_code(errno, std::system_category()).message());
    }
  }
  // Only a normal exit with status 0 counts as success.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (WIFEXITED(status)) {
    return std::unexpected("open: " + opener + " exited with status " +
                           std::to_string(WEXITSTATUS(status)));
  }
  // With a blocking waitpid and no options, a child that did not exit was ended by a signal.
  return std::unexpected("open: " + opener + " ended by signal " + std::to_string(WTERMSIG(status)));
}

}  // namespace

std::expected<void, std::string> open_url(std::string_view url, const std::string& opener) {
  if (auto checked = check_address(url); !checked) return checked;
  return run(opener, url);
}

}  // namespace vocanta::commands
