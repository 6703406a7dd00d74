#include "commands/data_files.h"

#include "commands/file_descriptor.h"
#include "bundle/utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <random>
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

std::expected<std::string, int> read_all(const fs::path& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(errno);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno);
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

std::expected<void, int> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// A temporary file in the target's directory, removed again unless it was
// renamed. Its name does not grow with the target's, so any name that fits
// the file system also fits for the temporary file.
class TemporaryFile {
 public:
  explicit TemporaryFile(const fs::path& dir) : fd_(-1) {
    std::random_device random;
    for (int attempt = 0; attempt < 16 && !fd_.valid(); ++attempt) {
      path_ = dir / (".vocanta-" + std::to_string(random()) + ".tmp");
      fd_ = FileDescriptor(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
      if (!fd_.valid() && errno != EEXIST) break;
    }
    error_ = fd_.valid() ? 0 : errno;
  }
  ~TemporaryFile() {
    if (!renamed_) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  std::expected<void, int> commit(std::string_view bytes, const fs::path& target) {
    if (!fd_.valid()) return std::unexpected(error_);
    if (auto written = write_all(fd_.get(), bytes); !written) return written;
    if (::fsync(fd_.get()) != 0 || fd_.close() != 0) return std::unexpected(errno);
    if (::rename(path_.c_str(), target.c_str()) != 0) return std::unexpected(errno);
    renamed_ = true;
    return {};
  }

 private:
  FileDescriptor fd_;
  fs::path path_;
  int error_ = 0;
  bool renamed_ = false;
};

// Makes the rename itself durable. The new content is already in place when
// this runs, so a failure here is no failure of the write.
void sync_directory(const fs::path& dir) {
  const FileDescriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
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
                                                       std::string_view filename) {
  const auto path = file_path(data_dir, filename);
  if (!path) return std::unexpected(path.error());
  log_path("read_data_file", *path);
  auto bytes = read_all(*path);
  if (!bytes) return std::unexpected("read: " + os_error(bytes.error()));
  if (!text::is_valid_utf8(*bytes)) {
    return std::unexpected(std::string("read: stream did not contain valid UTF-8"));
  }
  return std::move(*bytes);
}

std::expected<void, std::string> write_data_file(const DataDir& data_dir, std::string_view filename,
                                                 std::string_view contents) {
  const auto path = file_path(data_dir, filename);
  if (!path) return std::unexpected(path.error());
  log_path("write_data_file", *path);
  std::error_code ec;
  fs::create_directories(*data_dir, ec);
  if (ec) return std::unexpected("create dir: " + ec.message());
  TemporaryFile temporary(*data_dir);
  if (auto committed = temporary.commit(contents, *path); !committed) {
    return std::unexpected("write: " + os_error(committed.error()));
  }
  sync_directory(*data_dir);
  return {};
}

}  // namespace vocanta::commands
