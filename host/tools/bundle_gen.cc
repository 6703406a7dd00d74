// Build-time tool: turns the content folder into an asset table.
//
//   vocanta-bundle-gen --input DIR --output-dir DIR --cache DIR --symbol NAME
//                      [--subst TOKEN=VALUE]...
//
// Writes NAME.S (the Brotli streams, pulled in with .incbin so the compiler
// never parses tens of megabytes of array literals) and NAME.cc (the table of
// keys and spans that defines vocanta::bundle::embedded_assets()).
// Compressed streams are cached in the cache folder under a hash of their
// input, so a rebuild after one changed file compresses only that file.
#include "tools/bundle_gen_options.h"
#include "tools/bundle_gen_sources.h"
#include "tools/bundle_gen_writer.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
  using namespace vocanta::bundle_gen;
  const auto options = parse_options(argc, argv);
  if (!options) {
    std::fprintf(stderr, "vocanta-bundle-gen: %s\n", options.error().c_str());
    return 2;
  }
  const auto assets = compress_sources(*options);
  if (!assets) {
    std::fprintf(stderr, "vocanta-bundle-gen: %s\n", assets.error().c_str());
    return 1;
  }
  if (const auto written = write_table(*options, *assets); !written) {
    std::fprintf(stderr, "vocanta-bundle-gen: %s\n", written.error().c_str());
    return 1;
  }
  return 0;
}
