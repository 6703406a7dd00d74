#include "updater/installation.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

namespace vocanta::updater {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view move_failed = "Failed to move the new app into place";

// Names of the fallback's phases inside the staging folder: "old" exists
// while the installation's entries move out into it, "out" once they all
// have and the new ones move in.
constexpr std::string_view moving_out = "old";
constexpr std::string_view moved_out = "out";

std::error_code last_error() { return {errno, std::generic_category()}; }

bool refused_for_rights(const std::error_code& error) {
  return error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
         error == std::errc::read_only_file_system;
}

bool exchange_unsupported(const std::error_code& error) {
  return error == std::errc::invalid_argument || error == std::errc::function_not_supported ||
         error == std::errc::operation_not_supported;
}

std::string folder_error(const fs::path& folder, const std::error_code& error) {
  return std::string(folder_error_prefix) + "the folder " + folder.string() +
         " cannot be changed by this user (" + error.message() + ")";
}

void sync_folder(const fs::path& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

std::vector<std::string> sorted_names(const fs::path& folder, std::error_code& error) {
  std::vector<std::string> names;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The fallback swap, resumable from any point: first every entry of the
// installation but the program moves out, then every new entry moves in,
// the program last, replacing the old one in one rename. The installation's
// path always holds a program that starts and finishes the move.
std::error_code roll_forward(const fs::path& installation, const fs::path& staging,
                             std::string_view program, const SwapOps& ops) {
  std::error_code error;
  const fs::path old = staging / moving_out;
  const fs::path out = staging / moved_out;
  const fs::path fresh = staging / "new";
  if (fs::is_directory(fs::symlink_status(old, error))) {
    for (const std::string& name : sorted_names(installation, error)) {
      if (name == program) continue;
      if (auto moved = ops.rename(installation / name, old / name)) return moved;
    }
    if (error) return error;
    if (auto done = ops.rename(old, out)) return done;
  }
  // Without "out" nothing was moved; without "new" everything was, and the
  // folder is being removed.
  if (!fs::is_directory(fs::symlink_status(out, error)) ||
      !fs::is_directory(fs::symlink_status(fresh, error))) {
    return {};
  }
  for (const std::string& name : sorted_names(fresh, error)) {
    if (name == program) continue;
    if (auto moved = ops.rename(fresh / name, installation / name)) return moved;
  }
  if (error) return error;
  if (fs::exists(fs::symlink_status(fresh / program, error))) {
    if (auto moved = ops.rename(fresh / program, installation / program)) return moved;
  }
  sync_folder(installation);
  return {};
}

// Locks a staging folder for this process; false when another holds it.
int lock_folder(const fs::path& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return -1;
  }
  return fd;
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

SwapOps system_swap_ops() {
  return SwapOps{
      .rename =
          [](const fs::path& from, const fs::path& to) {
            return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code() : last_error();
          },
      .exchange =
          [](const fs::path& a, const fs::path& b) {
            return renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0
                       ? std::error_code()
                       : last_error();
          },
      .make_dir =
          [](const fs::path& folder) {
            return mkdir(folder.c_str(), 0700) == 0 ? std::error_code() : last_error();
          },
      .remove =
          [](const fs::path& path) {
            struct stat info;
            if (lstat(path.c_str(), &info) != 0) return last_error();
            const int removed = S_ISDIR(info.st_mode) ? rmdir(path.c_str()) : unlink(path.c_str());
            return removed == 0 ? std::error_code() : last_error();
          },
  };
}

Staging::~Staging() {
  if (lock_ >= 0) close(lock_);
}

Staging::Staging(Staging&& other) noexcept
    : folder_(std::move(other.folder_)), lock_(std::exchange(other.lock_, -1)) {}

std::expected<Staging, std::string> make_staging(const fs::path& installation) {
  // Moving a folder to another parent needs write access to the folder
  // itself as well as to the parent.
  for (const fs::path& folder : {installation.parent_path(), installation}) {
    if (access(folder.c_str(), W_OK | X_OK) != 0) return std::unexpected(folder_error(folder, last_error()));
  }
  std::string pattern = (installation.parent_path() / (std::string(staging_prefix) + "XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) {
    const std::error_code error = last_error();
    if (refused_for_rights(error)) return std::unexpected(folder_error(installation.parent_path(), error));
    return std::unexpected("cannot create a folder beside the installation: " + error.message());
  }
  const int lock = lock_folder(pattern);
  if (lock < 0) {
    const std::error_code error = last_error();
    std::error_code ignored;
    fs::remove(pattern, ignored);
    return std::unexpected("cannot lock the staging folder: " + error.message());
  }
  return Staging(fs::path(pattern), lock);
}

std::error_code remove_tree(const fs::path& root, const SwapOps& ops) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(root, error);
  if (error) return error == std::errc::no_such_file_or_directory ? std::error_code() : error;
  if (fs::is_directory(status)) {
    // Entries of a folder without owner write access cannot be removed.
    if ((status.permissions() & fs::perms::owner_all) != fs::perms::owner_all) {
      fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, error);
    }
    for (const std::string& name : sorted_names(root, error)) {
      if (auto removed = remove_tree(root / name, ops)) return removed;
    }
    if (error) return error;
  }
  return ops.remove(root);
}

std::expected<void, std::string> swap_in(const fs::path& installation, const Staging& staging,
                                         std::string_view program, const SwapOps& ops) {
  std::error_code error = ops.exchange(staging.tree(), installation);
  if (error && exchange_unsupported(error)) {
    error = ops.make_dir(staging.folder() / moving_out);
    if (!error) error = roll_forward(installation, staging.folder(), program, ops);
    if (error) {
      // Part of the old folder may be in the staging folder: the next start
      // finishes the move rather than removing it.
      return std::unexpected(std::string(move_failed) + ": " + error.message() +
                             "; it is finished at the next start");
    }
  } else if (error) {
    remove_tree(staging.folder(), ops);
    if (refused_for_rights(error)) return std::unexpected(folder_error(installation, error));
    return std::unexpected(std::string(move_failed) + ": " + error.message());
  }
  sync_folder(installation.parent_path());
  std::error_code ignored;
  fs::last_write_time(installation, fs::file_time_type::clock::now(), ignored);
  // The old version, now in the staging folder; what a failure leaves is
  // removed at the next start.
  remove_tree(staging.folder(), ops);
  return {};
}

void recover_installation(const fs::path& installation, std::string_view program,
                          const SwapOps& ops) {
  std::error_code error;
  const fs::path parent = installation.parent_path();
  std::vector<fs::path> leftovers;
  for (const std::string& name : sorted_names(parent, error)) {
    if (name.starts_with(staging_prefix) || name.starts_with(".vocanta-old-")) {
      leftovers.push_back(parent / name);
    }
  }
  for (const fs::path& leftover : leftovers) {
    if (leftover == installation || !fs::is_directory(fs::symlink_status(leftover, error))) continue;
    const int lock = lock_folder(leftover);
    if (lock < 0) continue;  // an install of another running copy
    if (!roll_forward(installation, leftover, program, ops)) remove_tree(leftover, ops);
    close(lock);
  }
}

}  // namespace vocanta::updater
