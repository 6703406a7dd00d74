// What a data-file write keeps of the content it replaces, beside the file
// in its own directory:
// - content the page could not read (not UTF-8, no permission to read, too
//   large) is kept aside byte for byte as "<stem>.unreadable-<unix time>.json"
//   before anything replaces it: the page never saw it, so only the host can
//   save it, and a person can still repair it;
// - the first replacement of each day keeps the old content as
//   "<stem>.backup-YYYY-MM-DD.json" (local date), and only the newest
//   `kept_backups` of these stay.
// <stem> is the file's name without its ".json".
#pragma once

#include <ctime>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vocanta::commands {

inline constexpr std::size_t kept_backups = 7;

// Gives the file a second name; the content itself is not copied, as the
// write that follows puts a new file in place of the old name. Fails with
// the system's message: the caller must then leave the file alone.
std::expected<std::filesystem::path, std::string> keep_aside(const std::filesystem::path& file,
                                                             std::time_t now);

// Keeps `file`, whose content is `content`, as the backup of the day of
// `now` unless that backup exists, then drops the oldest backups beyond
// `kept_backups`. A backup that cannot be made is no failure of the write.
void keep_daily_backup(const std::filesystem::path& file, std::string_view content,
                       std::time_t now);

// "app_data.backup-2026-12-16.json" for "app_data.json" on that day.
std::string backup_name(std::string_view file_name, std::time_t now);

}  // namespace vocanta::commands
