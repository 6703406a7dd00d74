#include "commands/data_files.h"

#include "commands/atomic_file.h"
#include "commands/file_history.h"
#include "commands/regular_file.h"
#include "bundle/utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <system_error>

namespace vocanta::commands {
namespace fs = std::filesystem;
namespace {

std::string os_error(int error) { return std::error_code(error, std::system_category()).message(); }

std::expected<void, std::string> check_plain_name(std::string_view name) {
  if (name.empty()) return std::unexpected(std::string("path: empty file name"));
  if (name == "." || name == "..") {
    return std::unexpected("path: `" + std::string(name) + "` is not a file name");
  }
  if (name.find('/') != std::string_view::npos) {
    return std::unexpected("path: `" + std::string(name) + "` is not a plain file name");
  }
  // The system would cut the name at a NUL and reach a different file.
  if (name.find('\0') != std::string_view::npos) {
    return std::unexpected(std::string("path: file name contains a NUL character"));
  }
  return {};
}

std::expected<fs::path, std::string> file_path(const DataDir& data_dir, std::string_view name) {
  if (!data_dir) return std::unexpected("path: " + data_dir.error());
  if (auto plain = check_plain_name(name); !plain) return std::unexpected(plain.error());
  return *data_dir / name;
}

void log_path(std::string_view command, const fs::path& path) {
  const std::string line = "[" + std::string(command) + "] path: " + quoted_path(path) + "\n";
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

// Where a write lands: the name itself, or for a symbolic link the file it
// finally points to, so the link stays a link. A link that points nowhere
// yet gives the path the file will be created at.
std::expected<fs::path, int> resolve_links(fs::path path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
      if (errno == ENOENT) return path;
      return std::unexpected(errno);
    }
    if (!S_ISLNK(info.st_mode)) return path;
    std::error_code ec;
    const fs::path target = fs::read_symlink(path, ec);
    if (ec) return std::unexpected(ec.value());
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return std::unexpected(ELOOP);
}

// What the file to be replaced is.
struct Existing {
  mode_t mode;
};

// A file the user cannot write is not replaced. That includes a file with
// every write bit cleared even for a user the system lets write anywhere:
// the bits say that someone marked it read-only on purpose.
std::expected<std::optional<Existing>, std::string> check_target(const fs::path& target) {
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return std::unexpected(os_error(errno));
  }
  if (S_ISDIR(info.st_mode)) return std::unexpected(os_error(EISDIR));
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::string("not a regular file"));
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    return std::unexpected(os_error(errno));
  }
  if ((info.st_mode & 0222) == 0) return std::unexpected(os_error(EACCES));
  return Existing{static_cast<mode_t>(info.st_mode & 0777)};
}

// A control character in the path's bytes: C0, DEL, or one of the C1
// controls U+0080 to U+009F, which UTF-8 writes as 0xC2 and a second byte.
struct Control {
  unsigned code;
  std::size_t length;
};

std::optional<Control> control_at(std::string_view bytes, std::size_t i) {
  const auto byte = static_cast<unsigned char>(bytes[i]);
  if (byte < 0x20 || byte == 0x7F) return Control{byte, 1};
  if (byte == 0xC2 && i + 1 < bytes.size()) {
    const auto next = static_cast<unsigned char>(bytes[i + 1]);
    if (next >= 0x80 && next <= 0x9F) return Control{next, 2};
  }
  return std::nullopt;
}

std::string json_escape(unsigned code) {
  switch (code) {
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    case '\b': return "\\b";
    case '\f': return "\\f";
    default: {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", code);
      return escape;
    }
  }
}

}  // namespace

std::string quoted_path(const fs::path& path) {
  const std::string_view bytes = path.native();
  std::string out = "\"";
  for (std::size_t i = 0; i < bytes.size();) {
    const char c = bytes[i];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
      ++i;
    } else if (const auto control = control_at(bytes, i)) {
      out += json_escape(control->code);
      i += control->length;
    } else {
      out += c;
      ++i;
    }
  }
  return out + "\"";
}

std::expected<std::string, std::string> read_data_file(const DataDir& data_dir,
                                                       std::string_view filename,
                                                       SeenFiles* seen) {
  const auto path = file_path(data_dir, filename);
  if (!path) return std::unexpected(path.error());
  log_path("read_data_file", *path);
  auto bytes = read_regular_file(*path);
  if (!bytes || !text::is_valid_utf8(*bytes)) {
    if (seen) {
      std::error_code ec;
      if (!fs::exists(*path, ec) && !ec) {
        seen->saw(*path, std::nullopt);
      } else {
        seen->forget(*path);
      }
    }
    if (!bytes) return std::unexpected("read: " + bytes.error());
    return std::unexpected(std::string("read: stream did not contain valid UTF-8"));
  }
  if (seen) seen->saw(*path, *bytes);
  return std::move(*bytes);
}

std::expected<void, std::string> write_data_file(const DataDir& data_dir, std::string_view filename,
                                                 std::string_view contents, std::time_t now,
                                                 SeenFiles* seen) {
  const auto path = file_path(data_dir, filename);
  if (!path) return std::unexpected(path.error());
  log_path("write_data_file", *path);
  std::error_code ec;
  fs::create_directories(*data_dir, ec);
  if (ec) return std::unexpected("create dir: " + ec.message());
  const auto target = resolve_links(*path);
  if (!target) return std::unexpected("write: " + os_error(target.error()));
  const auto existing = check_target(*target);
  if (!existing) return std::unexpected("write: " + existing.error());
  std::optional<mode_t> mode;
  if (*existing) {
    mode = (*existing)->mode;
    // Content the page could not read reads there as missing, so what it
    // writes now was made without it: the old bytes are kept first.
    const auto old = read_regular_file(*target);
    if (old && text::is_valid_utf8(*old)) {
      if (seen && !seen->unchanged(*path, *old)) return std::unexpected(std::string(changed_on_disk));
      keep_daily_backup(*target, *old, now);
    } else if (auto kept = keep_aside(*target, now); !kept) {
      return std::unexpected("write: cannot keep the unreadable file aside: " + kept.error());
    }
  }
  if (auto replaced = replace_atomically(*target, contents, mode); !replaced) {
    return std::unexpected("write: " + os_error(replaced.error()));
  }
  if (seen) seen->saw(*path, std::string(contents));
  return {};
}

}  // namespace vocanta::commands
