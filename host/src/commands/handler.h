// The host's command handler: the five native commands, and the two that
// carry progress files through the system's file dialog, behind one entry
// the shell calls for every name the page invokes. Independent of GTK; the
// shell supplies the data directory, the main window and the file dialog
// through Environment.
#pragma once

#include "commands/progress_files.h"
#include "commands/seen_files.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vocanta::commands {

using Reply = std::expected<nlohmann::json, std::string>;  // error = exactly the text the page's promise rejects with

struct Environment {
  std::function<std::expected<std::filesystem::path, std::string>()> data_dir;  // per-user data directory
  std::function<std::expected<void, std::string>(std::uint32_t w, std::uint32_t h)> resize_main;  // "no main window"/"resize: ..." from the shell
  // What the page last saw of each data file, kept for the life of the
  // program; without it writes replace whatever is on disk.
  SeenFiles* seen = nullptr;
  // Asks the learner for a file; blocks until the dialog is answered. The
  // only way a path reaches the progress-file commands.
  std::function<FileAnswer(const FileQuestion&)> choose_file;
};

// nullopt: the name is not one of the host's commands (the shell then tries plug-ins).
// Arguments are decoded by exact name and type before a command runs; a
// failure there is the bridge's argument error.
std::optional<Reply> handle(const Environment&, std::string_view name, const nlohmann::json& args);

}  // namespace vocanta::commands
