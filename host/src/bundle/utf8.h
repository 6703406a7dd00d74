// UTF-8 checks shared by the content lookup and the native commands.
#pragma once

#include <string>
#include <string_view>

namespace vocanta::text {

bool is_valid_utf8(std::string_view bytes);

// Each maximal ill-formed subsequence becomes one U+FFFD, the replacement
// rule browsers and most standard libraries follow.
std::string to_utf8_lossy(std::string_view bytes);

}  // namespace vocanta::text
