// Replacing a file's whole content so that a crash at any moment leaves
// either the old or the new content under its name, never half of one.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

namespace vocanta::commands {

// The new content goes to a temporary file in the target's directory, is
// flushed to disk and renamed over the target. `mode` gives the new file the
// permission bits of the one it replaces; without it the file is created
// as any new file (0666 less the file-creation mask). Fails with errno.
std::expected<void, int> replace_atomically(const std::filesystem::path& target,
                                            std::string_view bytes,
                                            std::optional<mode_t> mode = std::nullopt);

}  // namespace vocanta::commands
