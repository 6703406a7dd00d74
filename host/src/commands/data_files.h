// The two file commands. Both take the data directory as resolved by the
// caller (or its failure) and a file name from the page; both write one line
// to standard error once the name is known to be a plain file name.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vocanta::commands {

using DataDir = std::expected<std::filesystem::path, std::string>;

std::expected<std::string, std::string> read_data_file(const DataDir& data_dir,
                                                       std::string_view filename);

// Replaces the file atomically: the new content goes to a temporary file in
// the same directory, is flushed to disk and renamed over the target, so a
// crash leaves either the old or the new data document, never half of one.
std::expected<void, std::string> write_data_file(const DataDir& data_dir, std::string_view filename,
                                                 std::string_view contents);

// The path as written in the log lines: in double quotes, with JSON escapes.
std::string quoted_path(const std::filesystem::path& path);

}  // namespace vocanta::commands
