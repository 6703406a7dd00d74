// What the page last saw of each data file: the content it was handed by a
// read or stored by a write, or that the file did not exist. A write over a
// file whose content has changed since (another program, or a second copy
// of this one, wrote it meanwhile) is refused, so that a page working from
// its own copy of the file never undoes what the other one stored.
//
// The content itself is compared, not a time stamp: two writes within one
// tick of the file system's clock leave the same modification time.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vocanta::commands {

// The text of the refusal. It has the prefix of every failed write; the
// page recognises it by the whole text, reads the file again and redoes its
// change.
inline constexpr std::string_view changed_on_disk = "write: the file changed on disk since it was last read";

class SeenFiles {
 public:
  // `content` nullopt: the file did not exist.
  void saw(const std::filesystem::path& file, std::optional<std::string> content);
  // The page saw nothing it could use (the read failed): the next write
  // goes ahead as it would without this memory.
  void forget(const std::filesystem::path& file);
  // Whether `on_disk` (nullopt: no file) is what the page last saw, or the
  // page has seen nothing of the file. A file that has gone since is no
  // change the page's content could undo.
  bool unchanged(const std::filesystem::path& file, std::optional<std::string_view> on_disk) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::filesystem::path, std::optional<std::string>> seen_;
};

}  // namespace vocanta::commands
