/*
 * Reads the generator's command line as flag and value pairs into Options, then checks that the
 * three folders were given and that the symbol is a C identifier. Repeated path or symbol flags
 * keep the last value, while each --subst adds a pair in command-line order.
 */
#include "tools/bundle_gen_options.h"

#include <algorithm>
#include <string_view>

namespace vocanta::bundle_gen {
namespace {

bool is_identifier(std::string_view s) {
  return !s.empty() && !(s[0] >= '0' && s[0] <= '9') &&
         std::ranges::all_of(s, [](char c) {
           return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  (c >= '0' && c <= '9');
         });
}

}  // namespace

std::expected<Options, std::string> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    // Every flag takes the next argument as its value, so a flag in last place fails and a value
    // is never read as a flag.
    if (i + 1 >= argc) return std::unexpected("missing value after " + std::string(flag));
    const std::string value = argv[++i];
    if (flag == "--input") {
      options.input = value;
    } else if (flag == "--output-dir") {
      options.output_dir = value;
    } else if (flag == "--cache") {
      options.cache = value;
    } else if (flag == "--symbol") {
      options.symbol = value;
    } else if (flag == "--subst") {
      const auto eq = value.find('=');
      // The token must be non-empty; the value may be empty, as in --subst TOKEN=.
      if (eq == 0 || eq == std::string::npos) {
        return std::unexpected("--subst wants TOKEN=VALUE, got " + value);
      }
      options.substitutions.emplace_back(value.substr(0, eq), value.substr(eq + 1));
    } else {
      return std::unexpected("unknown option " + std::string(flag));
    }
  }
  if (options.input.empty() || options.output_dir.empty() || options.cache.empty()) {
    return std::unexpected("--input, --output-dir and --cache are required");
  }
  if (!is_identifier(options.symbol)) {
    return std::unexpected("--symbol wants a C identifier");
  }
  return options;
}

}  // namespace vocanta::bundle_gen
