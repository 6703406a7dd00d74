#include "updater/installation.h"

#include <glib.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace vocanta::updater {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view move_failed = "Failed to move the new app into place";

bool refused_for_rights(const std::error_code& error) {
  return error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
         error == std::errc::read_only_file_system;
}

// pkexec runs one fixed shell text; the paths reach it as arguments, never
// as part of the text.
bool pkexec_replace(const fs::path& installed, const fs::path& fresh) {
  gchar* pkexec = g_find_program_in_path("pkexec");
  if (pkexec == nullptr) return false;
  const std::string program(pkexec);
  g_free(pkexec);
  const std::string script = "rm -rf -- \"$1\" && mv -- \"$2\" \"$1\"";
  const gchar* argv[] = {program.c_str(), "/bin/sh", "-c", script.c_str(), "sh",
                         installed.c_str(), fresh.c_str(), nullptr};
  gint status = 0;
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr,
                    nullptr, nullptr, nullptr, &status, nullptr)) {
    return false;
  }
  return g_spawn_check_wait_status(status, nullptr);
}

}  // namespace

std::optional<fs::path> portable_installation(const fs::path& executable) {
  const fs::path folder = executable.parent_path();
  std::error_code error;
  if (folder.empty() || !fs::is_regular_file(folder / portable_marker, error)) return std::nullopt;
  return folder;
}

fs::path running_executable() {
  std::error_code error;
  fs::path path = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : path;
}

std::expected<fs::path, std::string> make_temp_dir(const fs::path& near, std::string_view stem) {
  for (const fs::path& base : {near, fs::temp_directory_path()}) {
    std::string pattern = (base / (std::string(stem) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) != nullptr) return fs::path(pattern);
    if (errno != EACCES && errno != EPERM && errno != EROFS) break;
  }
  return std::unexpected(std::string("cannot create a temporary folder: ") +
                         std::generic_category().message(errno));
}

SwapOps system_swap_ops() {
  return SwapOps{
      .rename =
          [](const fs::path& from, const fs::path& to) {
            std::error_code error;
            fs::rename(from, to, error);
            return error;
          },
      .elevated_replace = pkexec_replace,
  };
}

std::expected<void, std::string> replace_installation(const fs::path& installed,
                                                      const fs::path& fresh, const SwapOps& ops) {
  auto aside_dir = make_temp_dir(installed.parent_path(), ".vocanta-old");
  std::error_code error;
  std::error_code ignored;
  if (aside_dir) {
    const fs::path aside = *aside_dir / installed.filename();
    error = ops.rename(installed, aside);
    if (!error) {
      if (std::error_code placed = ops.rename(fresh, installed)) {
        // Put the running installation back as it was.
        if (ops.rename(aside, installed)) {
          return std::unexpected(std::string(move_failed) + "; the old version is kept in " +
                                 aside.string());
        }
        fs::remove_all(*aside_dir, ignored);
        return std::unexpected(std::string(move_failed) + ": " + placed.message());
      }
      fs::remove_all(*aside_dir, ignored);
      fs::last_write_time(installed, fs::file_time_type::clock::now(), ignored);
      return {};
    }
    fs::remove_all(*aside_dir, ignored);
  }
  // The folder beside the installation cannot be made or the installation
  // cannot be moved: retry with administrator rights if that is the reason.
  if (!aside_dir || refused_for_rights(error)) {
    if (ops.elevated_replace && ops.elevated_replace(installed, fresh)) {
      fs::last_write_time(installed, fs::file_time_type::clock::now(), ignored);
      return {};
    }
    return std::unexpected(std::string(move_failed));
  }
  return std::unexpected(std::string(move_failed) + ": " + error.message());
}

}  // namespace vocanta::updater
