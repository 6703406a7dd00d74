#pragma once

#include "tools/bundle_gen_options.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace vocanta::bundle_gen {

struct CompressedAsset {
  std::string key;                    // "/" + path relative to the content folder
  std::filesystem::path stream_file;  // the Brotli stream in the cache folder
  std::uintmax_t stream_size = 0;
};

// Every regular file under the input folder, sorted by key, compressed (or
// taken from the cache); cache entries no longer used are removed.
std::expected<std::vector<CompressedAsset>, std::string> compress_sources(const Options& options);

}  // namespace vocanta::bundle_gen
