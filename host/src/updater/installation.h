// The portable installation: the folder holding the running program, marked
// by the release tooling. A program installed by the system's package
// manager has no marker and is left to that package manager.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

namespace vocanta::updater {

// Name of the marker file the release tooling puts beside the program.
inline constexpr std::string_view portable_marker = ".vocanta-portable";

// The folder of `executable` when it holds the marker, otherwise nullopt.
std::optional<std::filesystem::path> portable_installation(
    const std::filesystem::path& executable);

// The running program's own path.
std::filesystem::path running_executable();

// A new folder beside `near` (so a rename into place stays on one file
// system), or in the system's temporary folder when `near` refuses it.
std::expected<std::filesystem::path, std::string> make_temp_dir(
    const std::filesystem::path& near, std::string_view stem);

// Steps of the swap that tests replace to inject failures.
struct SwapOps {
  std::function<std::error_code(const std::filesystem::path& from,
                                const std::filesystem::path& to)>
      rename;
  // Replaces `installed` by `fresh` with administrator rights; false when
  // the user declines or no elevation is possible.
  std::function<bool(const std::filesystem::path& installed, const std::filesystem::path& fresh)>
      elevated_replace;
};

// rename(2), and the desktop's elevation prompt (pkexec) when present.
SwapOps system_swap_ops();

// Moves `installed` aside, moves `fresh` into its place, and removes the old
// one; puts the old folder back when the second move fails. A move refused
// for lack of rights is retried with administrator rights. Refreshes the
// folder's modification time.
std::expected<void, std::string> replace_installation(const std::filesystem::path& installed,
                                                      const std::filesystem::path& fresh,
                                                      const SwapOps& ops);

}  // namespace vocanta::updater
