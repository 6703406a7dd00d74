/*
 * Gathers every regular file under the input folder, applies the --subst replacements to .js and
 * .html files, and turns each into a Brotli stream kept in the cache folder under a name derived
 * from its final bytes. A stream already present under that name is reused without compressing
 * again. Only after every file succeeds is the list sorted by key and each cache file no asset
 * names deleted, so a failed run deletes nothing.
 */
#include "tools/bundle_gen_sources.h"

#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <string_view>
#include <system_error>

namespace vocanta::bundle_gen {
namespace fs = std::filesystem;
namespace {

// Quality 9 compresses the text assets nearly as well as the maximum setting
// at a small fraction of its time; the recordings and fonts are already
// compressed and gain nothing from more effort. The window never exceeds
// what the file needs (at most 4 MiB), which keeps the encoder's tables, and
// the time spent clearing them, small for the many small files.
constexpr int brotli_quality = 9;
constexpr int max_brotli_window = 22;

// Picks the smallest window from BROTLI_MIN_WINDOW_BITS up to 22 whose usable size, 2^w minus 16,
// holds the whole input: 5000 bytes gives 13, since 2^12 - 16 = 4080 is too small and 2^13 - 16 =
// 8176 is enough.
int brotli_window(std::size_t size) {
  int window = BROTLI_MIN_WINDOW_BITS;
  while (window < max_brotli_window && (std::size_t{1} << window) - 16 < size) ++window;
  return window;
}

std::expected<std::string, std::string> read_file(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) return std::unexpected("cannot stat " + path.string() + ": " + ec.message());
  std::ifstream in(path, std::ios::binary);
  std::string bytes(size, '\0');
  // The string is sized from the stat result, so the read must deliver exactly that many bytes or
  // it fails.
  if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) {
    return std::unexpected("cannot read " + path.string());
  }
  return bytes;
}

std::expected<void, std::string> write_file(const fs::path& path, std::string_view bytes) {
  // The stream goes to a sibling .tmp file first and is renamed into place, so a cut-off write
  // never leaves a partial stream under the cache name that fs::exists would later accept.
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) return std::unexpected("cannot write " + temporary.string());
  }
  std::error_code ec;
  fs::rename(temporary, path, ec);
  if (ec) return std::unexpected("cannot rename " + temporary.string() + ": " + ec.message());
  return {};
}

bool takes_substitutions(const fs::path& path) {
  const auto extension = path.extension();
  return extension == ".js" || extension == ".html";
}

void substitute(std::string& text, const Options& options) {
  for (const auto& [token, value] : options.substitutions) {
    // The search resumes after the inserted value, so a value containing its own token is not
    // replaced again; later pairs do see text inserted by earlier ones.
    for (auto at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size())) {
      text.replace(at, token.size(), value);
    }
  }
}

// FNV-1a over the bytes and the compression settings; with the size in the
// cache name as well, a stale hit would need a 64-bit collision at equal size.
std::string cache_name(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  const auto mix = [&](unsigned char c) {
    hash ^= c;
    hash *= 1099511628211ull;
  };
  for (const char c : bytes) mix(static_cast<unsigned char>(c));
  mix(static_cast<unsigned char>(brotli_quality));
  mix(static_cast<unsigned char>(brotli_window(bytes.size())));
  char name[64];
  // Names are 16 hex digits of the hash, a dash, the byte count and .br; the hashed bytes are
  // taken after substitution, so changing a --subst value renames the .js and .html streams.
  std::snprintf(name, sizeof name, "%016llx-%zu.br", static_cast<unsigned long long>(hash),
                bytes.size());
  return name;
}

std::expected<std::string, std::string> compress(std::string_view bytes) {
  // The buffer starts at Brotli's worst-case bound and is cut to the written size, which
  // BrotliEncoderCompress reports back through size.
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  std::size_t size = out.size();
  const bool ok = BrotliEncoderCompress(
      brotli_quality, brotli_window(bytes.size()), BROTLI_MODE_GENERIC, bytes.size(),
      reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
      reinterpret_cast<std::uint8_t*>(out.data()));
  if (!ok) return std::unexpected(std::string("brotli compression failed"));
  out.resize(size);
  return out;
}

std::string key_of(const fs::path& file, const fs::path& root) {
  // Keys use forward slashes and a leading slash: input content and file content/css/a.css give
  // /css/a.css.
  return "/" + file.lexically_relative(root).generic_string();
}

std::expected<CompressedAsset, std::string> compress_source(const fs::path& file,
                                                            const Options& options) {
  auto bytes = read_file(file);
  if (!bytes) return std::unexpected(bytes.error());
  if (takes_substitutions(file)) substitute(*bytes, options);
  CompressedAsset asset{key_of(file, options.input), options.cache / cache_name(*bytes), 0};
  std::error_code ec;
  // A failing existence check counts as a miss, so the stream is compressed and written again.
  if (!fs::exists(asset.stream_file, ec)) {
    auto stream = compress(*bytes);
    if (!stream) return std::unexpected(stream.error() + " for " + file.string());
    if (auto written = write_file(asset.stream_file, *stream); !written) {
      return std::unexpected(written.error());
    }
  }
  asset.stream_size = fs::file_size(asset.stream_file, ec);
  if (ec) return std::unexpected("cannot stat " + asset.stream_file.string() + ": " + ec.message());
  return asset;
}

std::expected<std::vector<fs::path>, std::string> list_files(const fs::path& root) {
  std::vector<fs::path> files;
  std::error_code ec;
  // Stops at the first error, including one from is_regular_file, since both share ec.
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) files.push_back(it->path());
  }
  if (ec) return std::unexpected("cannot list " + root.string() + ": " + ec.message());
  return files;
}

void remove_unused(const fs::path& cache, const std::vector<CompressedAsset>& assets) {
  std::set<fs::path> used;
  for (const auto& asset : assets) used.insert(asset.stream_file.filename());
  std::error_code ec;
  for (fs::directory_iterator it(cache, ec), end; !ec && it != end; it.increment(ec)) {
    // Only file names are compared, so any other file in the cache folder, such as a leftover
    // .tmp, is removed; a listing or removal error ends the sweep without failing the run.
    if (!used.contains(it->path().filename())) fs::remove(it->path(), ec);
  }
}

}  // namespace

std::expected<std::vector<CompressedAsset>, std::string> compress_sources(const Options& options) {
  std::error_code ec;
  fs::create_directories(options.cache, ec);
  if (ec) return std::unexpected("cannot create " + options.cache.string() + ": " + ec.message());
  auto files = list_files(options.input);
  if (!files) return std::unexpected(files.error());
  std::vector<CompressedAsset> assets;
  for (const auto& file : *files) {
    auto asset = compress_source(file, options);
    if (!asset) return std::unexpected(asset.error());
    assets.push_back(std::move(*asset));
  }
  // Sorting by key makes the table's order independent of directory iteration order.
  std::ranges::sort(assets, {}, &CompressedAsset::key);
  remove_unused(options.cache, assets);
  return assets;
}

}  // namespace vocanta::bundle_gen
