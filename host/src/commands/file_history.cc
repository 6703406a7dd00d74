#include "commands/file_history.h"

#include "commands/atomic_file.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <system_error>
#include <vector>

namespace vocanta::commands {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view backup_infix = ".backup-";
constexpr std::string_view json_suffix = ".json";

std::string stem_of(std::string_view file_name) {
  if (file_name.ends_with(json_suffix)) file_name.remove_suffix(json_suffix.size());
  return std::string(file_name);
}

// "<stem>.backup-" followed by a date written as YYYY-MM-DD, then ".json".
bool is_backup_of(std::string_view name, std::string_view stem) {
  const std::size_t date_length = 10;
  if (!name.starts_with(stem)) return false;
  name.remove_prefix(stem.size());
  if (!name.starts_with(backup_infix)) return false;
  name.remove_prefix(backup_infix.size());
  if (name.size() != date_length + json_suffix.size() || !name.ends_with(json_suffix)) return false;
  for (std::size_t i = 0; i < date_length; ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? name[i] != '-' : !std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

void drop_old_backups(const fs::path& dir, std::string_view stem) {
  std::vector<std::string> backups;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    std::string name = entry.path().filename().string();
    if (is_backup_of(name, stem)) backups.push_back(std::move(name));
  }
  if (backups.size() <= kept_backups) return;
  // The dates sort as their names do.
  std::ranges::sort(backups);
  for (std::size_t i = 0; i + kept_backups < backups.size(); ++i) {
    fs::remove(dir / backups[i], ec);
  }
}

}  // namespace

std::string backup_name(std::string_view file_name, std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  return stem_of(file_name) + std::string(backup_infix) + date + std::string(json_suffix);
}

std::expected<fs::path, std::string> keep_aside(const fs::path& file, std::time_t now) {
  const std::string base = stem_of(file.filename().string()) + ".unreadable-" + std::to_string(now);
  for (int n = 0; n < 100; ++n) {
    const fs::path aside =
        file.parent_path() / (base + (n == 0 ? "" : "-" + std::to_string(n)) + std::string(json_suffix));
    if (::link(file.c_str(), aside.c_str()) == 0) return aside;
    if (errno == EEXIST) continue;
    // A file system without hard links: the old name goes instead, which
    // still keeps every byte.
    if (errno == EPERM || errno == EXDEV || errno == EMLINK) {
      if (::rename(file.c_str(), aside.c_str()) == 0) return aside;
    }
    return std::unexpected(std::error_code(errno, std::system_category()).message());
  }
  return std::unexpected(std::string("no free name to keep the unreadable file aside"));
}

void keep_daily_backup(const fs::path& file, std::string_view content, std::time_t now) {
  const std::string stem = stem_of(file.filename().string());
  const fs::path backup = file.parent_path() / backup_name(file.filename().string(), now);
  std::error_code ec;
  if (fs::exists(fs::symlink_status(backup, ec))) return;
  // The old file leaves its name right after this, so a second name for it
  // is a full copy at no cost; a copy of the bytes serves where hard links
  // do not exist.
  if (::link(file.c_str(), backup.c_str()) != 0 && !replace_atomically(backup, content)) return;
  drop_old_backups(file.parent_path(), stem);
}

}  // namespace vocanta::commands
