#pragma once

#include <optional>
#include <span>
#include <vector>

namespace vocanta::bundle {

// Decompresses a whole Brotli stream into a new buffer; nullopt when the
// stream is corrupt or truncated.
std::optional<std::vector<unsigned char>> decompress(std::span<const unsigned char> stream);

}  // namespace vocanta::bundle
