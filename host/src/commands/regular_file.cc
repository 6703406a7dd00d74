#include "commands/regular_file.h"

#include "commands/file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vocanta::commands {
namespace {

std::string os_error(int error) { return std::error_code(error, std::system_category()).message(); }

std::string too_large() { return "file is larger than " + std::to_string(max_data_file >> 20) + " MiB"; }

}  // namespace

std::expected<std::string, std::string> read_regular_file(const std::filesystem::path& path) {
  // Non-blocking, so that opening a FIFO with no writer returns at once; the
  // flag changes nothing for the regular file read below.
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) return std::unexpected(os_error(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(os_error(errno));
  if (S_ISDIR(info.st_mode)) return std::unexpected(os_error(EISDIR));
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::string("not a regular file"));
  if (static_cast<std::uintmax_t>(info.st_size) > max_data_file) {
    return std::unexpected(too_large());
  }
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(os_error(errno));
    if (n == 0) return bytes;
    // The file may grow while it is read.
    if (bytes.size() + static_cast<std::size_t>(n) > max_data_file) {
      return std::unexpected(too_large());
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace vocanta::commands
