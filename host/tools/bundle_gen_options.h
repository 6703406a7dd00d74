/*
 * Declares the generator's settings and parse_options, which fills them from the command line or
 * returns an error message.
 */
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vocanta::bundle_gen {

struct Options {
  std::filesystem::path input;
  std::filesystem::path output_dir;
  std::filesystem::path cache;
  std::string symbol;
  std::vector<std::pair<std::string, std::string>> substitutions;
};

std::expected<Options, std::string> parse_options(int argc, char** argv);

}  // namespace vocanta::bundle_gen
