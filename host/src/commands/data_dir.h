#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace vocanta::commands {

inline constexpr std::string_view app_identifier = "com.vocanta.desktop";

// The per-user data directory: on Linux $XDG_DATA_HOME/com.vocanta.desktop
// (when XDG_DATA_HOME is an absolute path), else
// ~/.local/share/com.vocanta.desktop; on macOS
// ~/Library/Application Support/com.vocanta.desktop. Fails with
// "no home folder" when neither HOME nor the user database names one.
std::expected<std::filesystem::path, std::string> default_data_dir();

}  // namespace vocanta::commands
