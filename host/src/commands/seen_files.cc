/*
 * Keeps a map from path to the content the page last saw, each member holding mutex_ for its whole
 * body.
 */
#include "commands/seen_files.h"

namespace vocanta::commands {

void SeenFiles::saw(const std::filesystem::path& file, std::optional<std::string> content) {
  const std::scoped_lock lock(mutex_);
  seen_.insert_or_assign(file, std::move(content));
}

void SeenFiles::forget(const std::filesystem::path& file) {
  const std::scoped_lock lock(mutex_);
  seen_.erase(file);
}

bool SeenFiles::unchanged(const std::filesystem::path& file,
                          std::optional<std::string_view> on_disk) const {
  const std::scoped_lock lock(mutex_);
  const auto entry = seen_.find(file);
  // No entry, or no file on disk, counts as unchanged; a recorded absence against a file now
  // present counts as changed.
  if (entry == seen_.end() || !on_disk) return true;
  return entry->second && *entry->second == *on_disk;
}

}  // namespace vocanta::commands
