/*
 * Finds the per-user data directory. Outside Apple it tries an absolute XDG_DATA_HOME first;
 * otherwise it uses the home folder, taken from HOME or from the user database.
 */
#include "commands/data_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <vector>

namespace vocanta::commands {
namespace fs = std::filesystem;
namespace {

std::optional<fs::path> home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return fs::path(home);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when it gives no limit, so 16384 bytes are used instead.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r can return 0 with found null when no entry exists, so both are checked.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || *found->pw_dir == '\0') {
    return std::nullopt;
  }
  return fs::path(found->pw_dir);
}

}  // namespace

std::expected<fs::path, std::string> default_data_dir() {
#ifndef __APPLE__
  // A relative XDG_DATA_HOME is ignored, and the home-folder path is used instead.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && fs::path(xdg).is_absolute()) {
    return fs::path(xdg) / app_identifier;
  }
#endif
  const auto home = home_folder();
  if (!home) return std::unexpected(std::string("no home folder"));
#ifdef __APPLE__
  return *home / "Library" / "Application Support" / app_identifier;
#else
  return *home / ".local" / "share" / app_identifier;
#endif
}

}  // namespace vocanta::commands
