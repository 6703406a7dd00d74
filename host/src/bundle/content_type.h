#pragma once

#include <span>
#include <string_view>

namespace vocanta::bundle {

// The content's own signature decides first, so a fallback to the document
// is always sent as HTML; only content without a signature is typed by the
// extension of the name the page asked for.
std::string_view content_type(std::string_view requested_name,
                              std::span<const unsigned char> content);

}  // namespace vocanta::bundle
