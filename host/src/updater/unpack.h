// Unpacking of an update archive: a gzip tar whose entries lie in one top
// folder, which is dropped.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace vocanta::updater {

// Refuses, before anything outside `destination` could be touched, entries
// with an absolute path or a ".." component, links whose target leaves the
// folder, device files and pipes, and a total unpacked size above the limit.
// `destination` must exist and be empty; on failure its content is left for
// the caller to remove.
std::expected<void, std::string> unpack_archive(std::span<const unsigned char> archive,
                                                const std::filesystem::path& destination,
                                                std::uint64_t max_unpacked_bytes);

// The entry's path with its top folder dropped, or an error for a path that
// could point outside the folder. An empty result is the top folder itself.
std::expected<std::filesystem::path, std::string> inner_path(std::string_view entry_path);

}  // namespace vocanta::updater
