// libFuzzer target: request-path resolution of the content origin. Any
// path a web view or a client of the development server may send.
#include "bundle/request_path.h"
#include "bundle/utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const std::string name = vocanta::bundle::requested_name(path);
  // The name is valid UTF-8 (bad bytes became U+FFFD) and never empty
  // ("index.html" stands for the empty name).
  if (name.empty() || !vocanta::text::is_valid_utf8(name)) std::abort();
  return 0;
}
