// The portable installation: the folder holding the running program, marked
// by the release tooling. A program installed by the system's package
// manager has no marker and is left to that package manager.
//
// A new version is unpacked into a staging folder beside the installation
// (".vocanta-new-XXXXXX/new", same file system) and swapped in so that the
// installation's path never stops naming a runnable installation: one
// atomic exchange of the two folders where the file system has it, else a
// roll-forward move of the folder's entries, program last. A staging folder
// left by a killed install is finished or removed at the next start.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace vocanta::updater {

// Name of the marker file the release tooling puts beside the program.
inline constexpr std::string_view portable_marker = ".vocanta-portable";

// Staging folders beside the installation begin with this.
inline constexpr std::string_view staging_prefix = ".vocanta-new-";

// Errors that mean "the learner cannot change this folder" begin with this,
// so the page can say so in words.
inline constexpr std::string_view folder_error_prefix = "folder: ";

// The folder of `executable` when it holds the marker, otherwise nullopt.
std::optional<std::filesystem::path> portable_installation(
    const std::filesystem::path& executable);

// The running program's own path.
std::filesystem::path running_executable();

// The system calls of the swap, so tests can stop it between any two.
struct SwapOps {
  std::function<std::error_code(const std::filesystem::path& from,
                                const std::filesystem::path& to)>
      rename;
  // Exchanges two paths in one step; an error such as EINVAL when the file
  // system cannot.
  std::function<std::error_code(const std::filesystem::path& a, const std::filesystem::path& b)>
      exchange;
  std::function<std::error_code(const std::filesystem::path& folder)> make_dir;
  // One file, link or empty folder.
  std::function<std::error_code(const std::filesystem::path& path)> remove;
};

// rename(2), renameat2(2) with RENAME_EXCHANGE, mkdir(2), unlink/rmdir.
SwapOps system_swap_ops();

// A staging folder beside an installation, locked (flock) while it is
// owned, so the start-time recovery of another running copy leaves it be.
class Staging {
 public:
  Staging(std::filesystem::path folder, int lock_fd) : folder_(std::move(folder)), lock_(lock_fd) {}
  ~Staging();
  Staging(Staging&& other) noexcept;
  Staging& operator=(Staging&&) = delete;
  Staging(const Staging&) = delete;

  const std::filesystem::path& folder() const { return folder_; }
  // Where the new version is unpacked.
  std::filesystem::path tree() const { return folder_ / "new"; }

 private:
  std::filesystem::path folder_;
  int lock_ = -1;
};

// Refuses, with a "folder: " error and before anything is created, an
// installation whose folder or parent the learner cannot change; otherwise
// makes the staging folder beside it.
std::expected<Staging, std::string> make_staging(const std::filesystem::path& installation);

// Swaps the staged tree in for `installation` (whose program file is named
// `program`), then removes the staging folder with the old version in it,
// and refreshes the installation's modification time.
std::expected<void, std::string> swap_in(const std::filesystem::path& installation,
                                         const Staging& staging, std::string_view program,
                                         const SwapOps& ops);

// Removes a folder tree entry by entry through `ops`.
std::error_code remove_tree(const std::filesystem::path& root, const SwapOps& ops);

// Start-time recovery: finishes an install that a kill interrupted halfway
// through its moves, and removes every unlocked staging folder beside the
// installation.
void recover_installation(const std::filesystem::path& installation, std::string_view program,
                          const SwapOps& ops);

}  // namespace vocanta::updater
