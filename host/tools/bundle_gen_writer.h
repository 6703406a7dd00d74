#pragma once

#include "tools/bundle_gen_options.h"
#include "tools/bundle_gen_sources.h"

#include <expected>
#include <string>
#include <vector>

namespace vocanta::bundle_gen {

// Writes <symbol>.S and <symbol>.cc into the output folder.
std::expected<void, std::string> write_table(const Options& options,
                                             const std::vector<CompressedAsset>& assets);

}  // namespace vocanta::bundle_gen
