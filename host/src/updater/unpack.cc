/*
 * Unpacks a gzip tar into an existing empty folder in two passes. While reading, each entry's path
 * is checked by inner_path and stripped of the single top folder, links are checked by their text,
 * limits and duplicates are enforced, and modes are masked before libarchive writes anything.
 * After writing, check_tree walks what landed on disk, resolves every symbolic link through the
 * real files, repairs modes of folders the archive did not list and flushes files and then
 * folders. Any refusal returns at once and leaves whatever was written for the caller to remove.
 */
#include "updater/unpack.h"

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace vocanta::updater {
namespace {

struct ReadFree {
  // Deleters so that every early return frees the reader and the writer.
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteFree {
  void operator()(archive* a) const { archive_write_free(a); }
};
using ArchiveReader = std::unique_ptr<archive, ReadFree>;
using ArchiveWriter = std::unique_ptr<archive, WriteFree>;

// libarchive may have no message; a fixed text is used then.
std::string error_of(archive* a) {
  const char* text = archive_error_string(a);
  return text != nullptr ? text : "unknown archive error";
}

// A link target, read from the directory that holds the link, must stay
// inside the folder.
bool stays_inside(const std::filesystem::path& link_dir, std::string_view target) {
  // The link directory is relative to the destination, so depth 0 is the destination itself. For a
  // link at "bin/tool" (depth 1), "../lib/x" goes to 0 and back to 1 and passes, while "../../x"
  // reaches -1 and is refused.
  if (target.empty() || target.front() == '/') return false;
  int depth = 0;
  for (const auto& part : link_dir) {
    if (!part.empty() && part != ".") ++depth;
  }
  for (const auto& part : std::filesystem::path(target)) {
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
  }
  return true;
}

// The first component of a path that inner_path accepted.
std::string top_folder(std::string_view entry_path) {
  // For "./app/bin" this gives "app"; empty parts and "." are skipped the same way inner_path
  // skips them.
  for (const auto& part : std::filesystem::path(entry_path)) {
    if (!part.empty() && part != ".") return part.string();
  }
  return {};
}

bool inside(const std::string& path, const std::string& root) {
  // The separator test keeps a sibling sharing the prefix out: with root "/opt/app", "/opt/apple"
  // is not inside.
  return path == root || (path.starts_with(root) && path[root.size()] == '/');
}

// No set-id or sticky bits and no group or world write from a download;
// folders stay the owner's to change, so the old version can be removed.
mode_t masked(mode_t perm, bool directory) {
  // For example 04777 becomes 0755, and a folder with 0555 becomes 0755.
  return (perm & 0755) | (directory ? 0700 : 0);
}

void sync_path(const std::filesystem::path& path) {
  // O_NOFOLLOW keeps a symbolic link from being opened; open and fsync failures are ignored, so
  // flushing never fails the unpack.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// What was written, read back from the disk: a symbolic link is judged by
// where it leads through the real files, which its text alone cannot tell
// (a chain of links each harmless by text can still leave the folder).
std::expected<void, std::string> check_tree(const std::filesystem::path& root) {
  const std::string top = root.string();
  std::error_code error;
  std::vector<std::filesystem::path> folders{root};
  // The iterator does not descend into directory links, so the walk stays on real folders under
  // root; an iteration error ends the loop and is reported after it.
  for (std::filesystem::recursive_directory_iterator it(root, error), end; !error && it != end;
       it.increment(error)) {
    const std::filesystem::path& path = it->path();
    const std::string name = path.lexically_relative(root).string();
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return std::unexpected("unpack: " + name + ": cannot be read");
    if (S_ISLNK(info.st_mode)) {
      // A link count above one on a symbolic link means a hard link was made to it.
      if (info.st_nlink > 1) return std::unexpected("unpack: hard link to a symbolic link refused: " + name);
      // realpath resolves the whole chain; a dangling link gives null and is refused like one that
      // leads out.
      char* real = realpath(path.c_str(), nullptr);
      const std::string resolved = real != nullptr ? real : "";
      free(real);
      if (resolved.empty() || !inside(resolved, top)) {
        return std::unexpected("unpack: link leaving the folder refused: " + name);
      }
    } else if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
      const bool directory = S_ISDIR(info.st_mode);
      // Folders the archive does not list are made with the process's umask.
      const mode_t perm = info.st_mode & 07777;
      // chmod is called only when masking would change the mode.
      if (perm != masked(perm, directory) && chmod(path.c_str(), masked(perm, directory)) != 0) {
        return std::unexpected("unpack: cannot set the mode of " + name);
      }
      if (directory) {
        // Folders are collected and flushed after the walk, once the files in them are flushed;
        // the destination itself is the first entry.
        folders.push_back(path);
      } else {
        sync_path(path);
      }
    } else {
      return std::unexpected("unpack: special file refused: " + name);
    }
  }
  if (error) return std::unexpected("unpack: " + error.message());
  for (const auto& folder : folders) sync_path(folder);
  return {};
}

}  // namespace

// "app/bin/tool" gives "bin/tool", "./app" gives an empty path, "app/../x" is refused, and "." is
// refused because it names no top folder.
std::expected<std::filesystem::path, std::string> inner_path(std::string_view entry_path) {
  if (entry_path.empty() || entry_path.front() == '/') {
    return std::unexpected("absolute entry refused: " + std::string(entry_path));
  }
  std::filesystem::path inner;
  bool top = true;
  for (const auto& part : std::filesystem::path(entry_path)) {
    // ".." is refused at any depth, even where it would stay inside the folder.
    if (part == "..") return std::unexpected("entry with \"..\" refused: " + std::string(entry_path));
    if (part.empty() || part == ".") continue;
    if (top) {
      top = false;
      continue;
    }
    inner /= part;
  }
  if (top) return std::unexpected("entry outside the top folder: " + std::string(entry_path));
  return inner;
}

std::expected<void, std::string> unpack_archive(std::span<const unsigned char> bytes,
                                                const std::filesystem::path& folder,
                                                const UnpackLimits& limits) {
  // The guard against writing through links checks every component of the
  // path, so the folder's own path is given without any.
  std::error_code error;
  // canonical also requires the folder to exist.
  const std::filesystem::path destination = std::filesystem::canonical(folder, error);
  if (error) return std::unexpected("unpack: " + folder.string() + ": " + error.message());
  ArchiveReader reader(archive_read_new());
  ArchiveWriter writer(archive_write_disk_new());
  if (!reader || !writer) return std::unexpected(std::string("unpack: out of memory"));
  // Only gzip-compressed tar is enabled.
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  // Entries are written under the destination's absolute path, so the
  // absolute-path guard is ours (inner_path); libarchive still refuses ".."
  // and writing through a symbolic link.
  archive_write_disk_set_options(
      writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                        ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_NO_OVERWRITE);
  if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    return std::unexpected("unpack: " + error_of(reader.get()));
  }
  std::uint64_t total = 0;
  std::uint64_t entries = 0;
  bool any = false;
  // The first entry fixes the top folder's name; every later one must share it.
  std::string top_name;
  // Inner paths already written; a repeat would otherwise be written over, or refused by
  // NO_OVERWRITE with a less clear message.
  std::set<std::string> seen;
  for (;;) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) return std::unexpected("unpack: " + error_of(reader.get()));
    const char* raw_path = archive_entry_pathname(entry);
    auto inner = inner_path(raw_path != nullptr ? raw_path : "");
    if (!inner) return std::unexpected("unpack: " + inner.error());
    const std::string top = top_folder(raw_path);
    if (top_name.empty()) top_name = top;
    if (top != top_name) {
      return std::unexpected("unpack: more than one top folder: " + top_name + ", " + top);
    }
    const mode_t type = archive_entry_filetype(entry);
    const char* hardlink = archive_entry_hardlink(entry);
    // Hard-link entries are let through whatever type they report; they are checked below.
    if (hardlink == nullptr && type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) {
      return std::unexpected("unpack: special file refused: " + std::string(raw_path));
    }
    // The count includes the top folder's own entry, which is skipped below.
    if (++entries > limits.entries) {
      return std::unexpected("unpack: the archive has more than " + std::to_string(limits.entries) +
                             " entries");
    }
    const auto size = archive_entry_size(entry);
    // A negative size, which libarchive reports for an unknown size, counts as zero; actual data
    // is capped per entry below.
    total += size > 0 ? static_cast<std::uint64_t>(size) : 0;
    if (total > limits.bytes) {
      return std::unexpected("unpack: the archive unpacks to more than " +
                             std::to_string(limits.bytes) + " bytes");
    }
    // The duplicate test comes before the top-folder skip, so a repeated top-folder entry is
    // refused as well.
    if (!seen.insert(inner->string()).second) {
      return std::unexpected("unpack: a path comes twice: " + std::string(raw_path));
    }
    if (inner->empty()) continue;  // the top folder itself
    if (hardlink != nullptr) {
      auto target = inner_path(hardlink);
      // The target must name a file inside the same top folder, not the top folder itself.
      if (!target || target->empty() || top_folder(hardlink) != top_name) {
        return std::unexpected("unpack: link leaving the folder refused: " + std::string(raw_path));
      }
      struct stat info;
      // The target was written by an earlier entry, so its type on disk is known; lstat failing,
      // as for a target not yet written, lets the entry through.
      if (lstat((destination / *target).c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        return std::unexpected("unpack: hard link to a symbolic link refused: " +
                               std::string(raw_path));
      }
      // Rewritten to the absolute path under the destination, like the entry's own path below.
      archive_entry_copy_hardlink(entry, (destination / *target).c_str());
    }
    if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      // Only the text is judged here; check_tree judges chains of links after writing.
      if (target == nullptr || !stays_inside(inner->parent_path(), target)) {
        return std::unexpected("unpack: link leaving the folder refused: " + std::string(raw_path));
      }
    }
    // The written path is destination plus inner path, which drops the archive's top folder.
    archive_entry_copy_pathname(entry, (destination / *inner).c_str());
    // Masked before the header is written, since ARCHIVE_EXTRACT_PERM applies the entry's mode as
    // given.
    archive_entry_set_perm(entry, masked(archive_entry_perm(entry), type == AE_IFDIR));
    if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
      return std::unexpected("unpack: " + error_of(writer.get()));
    }
    // Entries whose size is zero or unknown get no data copied.
    if (type == AE_IFREG && size > 0) {
      std::uint64_t written = 0;
      const void* block = nullptr;
      std::size_t length = 0;
      la_int64_t offset = 0;
      for (;;) {
        const int read = archive_read_data_block(reader.get(), &block, &length, &offset);
        if (read == ARCHIVE_EOF) break;
        if (read != ARCHIVE_OK) return std::unexpected("unpack: " + error_of(reader.get()));
        written += length;
        // For example a header giving 10 bytes followed by 12 bytes of data is refused on the
        // block that passes 10.
        if (written > static_cast<std::uint64_t>(size)) {
          return std::unexpected(std::string("unpack: an entry is longer than its header says"));
        }
        if (archive_write_data_block(writer.get(), block, length, offset) != ARCHIVE_OK) {
          return std::unexpected("unpack: " + error_of(writer.get()));
        }
      }
    }
    if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
      return std::unexpected("unpack: " + error_of(writer.get()));
    }
    // Set only after an entry below the top folder is written, so an archive holding just its top
    // folder counts as empty.
    any = true;
  }
  // Closing the writer applies what libarchive defers, such as folder times and modes, before the
  // tree is checked.
  if (archive_write_close(writer.get()) != ARCHIVE_OK) {
    return std::unexpected("unpack: " + error_of(writer.get()));
  }
  if (!any) return std::unexpected(std::string("unpack: the archive is empty"));
  return check_tree(destination);
}

}  // namespace vocanta::updater
