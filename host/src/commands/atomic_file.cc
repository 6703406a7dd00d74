#include "commands/atomic_file.h"

#include "commands/file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>

namespace vocanta::commands {
namespace fs = std::filesystem;
namespace {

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

  std::expected<void, int> commit(std::string_view bytes, const fs::path& target,
                                  std::optional<mode_t> mode) {
    if (!fd_.valid()) return std::unexpected(error_);
    if (mode && ::fchmod(fd_.get(), *mode) != 0) return std::unexpected(errno);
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

}  // namespace

std::expected<void, int> replace_atomically(const fs::path& target, std::string_view bytes,
                                            std::optional<mode_t> mode) {
  const fs::path dir = target.parent_path();
  TemporaryFile temporary(dir);
  if (auto committed = temporary.commit(bytes, target, mode); !committed) return committed;
  sync_directory(dir);
  return {};
}

}  // namespace vocanta::commands
