// Unpacking of an update archive: a gzip tar whose entries lie in one top
// folder, which is dropped.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace vocanta::updater {

struct UnpackLimits {
  std::uint64_t bytes;    // sizes of all entries, the top folder's included
  std::uint64_t entries;  // entries, the top folder's included
};

// Refuses, before anything outside `destination` could be touched, entries
// with an absolute path or a ".." component, links whose text leaves the
// folder, hard links to symbolic links, device files and pipes, a path that
// comes twice, and an archive above the limits. Modes lose set-id, sticky
// and group or world write bits. Then checks the tree on disk: every
// symbolic link must resolve, by the real paths of what it passes through,
// to a place inside `destination`, and is refused otherwise; what passes is
// flushed to disk. `destination` must exist and be empty; on failure its
// content is left for the caller to remove.
std::expected<void, std::string> unpack_archive(std::span<const unsigned char> archive,
                                                const std::filesystem::path& destination,
                                                const UnpackLimits& limits);

// The entry's path with its top folder dropped, or an error for a path that
// could point outside the folder. An empty result is the top folder itself.
std::expected<std::filesystem::path, std::string> inner_path(std::string_view entry_path);

}  // namespace vocanta::updater
