// Reading a data file without trusting what lies in the data directory: a
// FIFO, a device or a link to one must not block the data-file lane (or the
// program's end, which waits for that lane), and a huge file must not eat
// the memory of the program.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace vocanta::commands {

// Far above any data document a learner produces; a file larger than this
// is not one of ours.
inline constexpr std::size_t max_data_file = 64 * 1024 * 1024;

// The whole content of a regular file (links followed), or the description
// of why it cannot be read: the system's message, or a refusal of a special
// file or of one larger than `max_data_file`.
std::expected<std::string, std::string> read_regular_file(const std::filesystem::path& path);

}  // namespace vocanta::commands
