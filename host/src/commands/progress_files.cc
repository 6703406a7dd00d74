/*
 * Writes and reads progress files at paths the learner picked. write_progress_file looks at an
 * existing target first: it refuses anything but a regular file and carries the target's
 * permission bits into replace_atomically. read_progress_file checks the size before reading and
 * returns a {size, text} record whose text is null for oversized or non-UTF-8 content.
 */
#include "commands/progress_files.h"

#include "commands/atomic_file.h"
#include "commands/regular_file.h"
#include "bundle/utf8.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace vocanta::commands {
namespace {

std::string os_error(int error) { return std::error_code(error, std::system_category()).message(); }

}  // namespace

std::expected<void, std::string> write_progress_file(const std::filesystem::path& target,
                                                     std::string_view contents) {
  std::optional<mode_t> mode;
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) {
    // A directory reports EISDIR and any other non-regular file EINVAL; a missing target leaves
    // mode empty.
    if (!S_ISREG(info.st_mode)) return std::unexpected("write: " + os_error(S_ISDIR(info.st_mode) ? EISDIR : EINVAL));
    // Only the permission bits are kept, such as 0644; set-id and sticky bits are dropped.
    mode = static_cast<mode_t>(info.st_mode & 0777);
  }
  if (auto replaced = replace_atomically(target, contents, mode); !replaced) {
    return std::unexpected("write: " + os_error(replaced.error()));
  }
  return {};
}

std::expected<nlohmann::json, std::string> read_progress_file(const std::filesystem::path& file) {
  // The size is told before anything is read, so a huge file is refused
  // without filling the memory.
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::unexpected("read: " + os_error(errno));
  const auto size = static_cast<std::uintmax_t>(info.st_size);
  // Only regular files take this shortcut; other kinds go on to read_regular_file, which refuses
  // them. Example: a 70 MiB file answers {"size": 73400320, "text": null}.
  if (S_ISREG(info.st_mode) && size > max_data_file) {
    return nlohmann::json{{"size", size}, {"text", nullptr}};
  }
  auto bytes = read_regular_file(file);
  if (!bytes) return std::unexpected("read: " + bytes.error());
  // size counts the bytes actually read, which can differ from st_size if the file changed in
  // between.
  nlohmann::json result{{"size", bytes->size()}, {"text", nullptr}};
  if (text::is_valid_utf8(*bytes)) result["text"] = std::move(*bytes);
  return result;
}

}  // namespace vocanta::commands
