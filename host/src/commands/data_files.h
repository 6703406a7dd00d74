// The two file commands. Both take the data directory as resolved by the
// caller (or its failure) and a file name from the page; both write one line
// to standard error once the name is known to be a plain file name.
#pragma once

#include "commands/seen_files.h"

#include <ctime>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vocanta::commands {

using DataDir = std::expected<std::filesystem::path, std::string>;

// Only regular files are read (see regular_file.h). `seen`, when given,
// learns what the page was handed (seen_files.h).
std::expected<std::string, std::string> read_data_file(const DataDir& data_dir,
                                                       std::string_view filename,
                                                       SeenFiles* seen = nullptr);

//
// Replaces the file atomically (atomic_file.h), so a crash leaves either the
// old or the new data document, never half of one. The new file keeps the
// old one's permission bits; a file the user cannot write is refused with
// "write: Permission denied"; a symbolic link keeps pointing to the file,
// whose content is replaced. What the old content was is kept as
// file_history.h says; `now` dates what is kept. With `seen`, a file whose
// content differs from what the page last saw of it is left as it is and
// the write fails with `changed_on_disk`; the new content becomes what the
// page saw.
std::expected<void, std::string> write_data_file(const DataDir& data_dir, std::string_view filename,
                                                 std::string_view contents,
                                                 std::time_t now = std::time(nullptr),
                                                 SeenFiles* seen = nullptr);

// The path as written in the log lines: in double quotes, with JSON escapes.
std::string quoted_path(const std::filesystem::path& path);

}  // namespace vocanta::commands
