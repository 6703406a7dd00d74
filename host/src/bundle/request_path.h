#pragma once

#include <string>
#include <string_view>

namespace vocanta::bundle {

// The asset name a request path asks for: one trailing "/" dropped,
// percent-decoded (invalid UTF-8 becomes U+FFFD), one leading "/" dropped,
// and "index.html" for the empty name.
std::string requested_name(std::string_view request_path);

}  // namespace vocanta::bundle
