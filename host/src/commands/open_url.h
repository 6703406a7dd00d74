#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace vocanta::commands {

// Opens a web or mail address with the user's default application by running
// the system opener with the address as its one argument, no shell between.
// Only http:, https: and mailto: addresses are handed over: any other scheme
// (file:, a custom handler, or an option such as "-h") would let page content
// start local programs.
std::expected<void, std::string> open_url(std::string_view url,
                                          const std::string& opener = "xdg-open");

}  // namespace vocanta::commands
