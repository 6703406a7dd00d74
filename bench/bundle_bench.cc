// Asset-lookup benchmark: the time lookup() takes to serve an asset, as a
// ratio to a bare Brotli decode of the same stored bytes into a buffer of
// known size, both measured in this run. Prints figures; never fails.
//
// The two are measured alternately and in thread CPU time, so load from
// other processes on a shared machine affects both sides alike.
#include "bundle/lookup.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

using vocanta::bundle::Asset;
double cpu_microseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

double median(std::vector<double> values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::ranges::nth_element(values, middle);
  return *middle;
}

void report(const Asset& asset, int runs) {
  const auto table = vocanta::bundle::embedded_assets();
  const std::size_t size = vocanta::bundle::lookup(table, asset.key).body.size();
  std::vector<std::uint8_t> buffer(size);
  std::vector<double> bare;
  std::vector<double> served;
  for (int i = 0; i < runs; ++i) {
    const double start = cpu_microseconds();
    std::size_t out = buffer.size();
    BrotliDecoderDecompress(asset.brotli.size(), asset.brotli.data(), &out, buffer.data());
    const double decoded = cpu_microseconds();
    const auto response = vocanta::bundle::lookup(table, asset.key);
    const double looked_up = cpu_microseconds();
    if (out != size || response.body.size() != size) std::abort();
    bare.push_back(decoded - start);
    served.push_back(looked_up - decoded);
  }
  const double bare_median = median(bare);
  const double served_median = median(served);
  std::printf("%-28s %9zu B stored %9zu B served  bare %8.1f us  lookup %8.1f us  ratio %.2f\n",
              std::string(asset.key).c_str(), asset.brotli.size(), size, bare_median,
              served_median, served_median / bare_median);
}

}  // namespace

int main() {
  const auto table = vocanta::bundle::embedded_assets();
  std::printf("%zu assets embedded\n", table.size());
  const auto document = std::ranges::find(table, std::string_view("/index.html"), &Asset::key);
  if (document != table.end()) report(*document, 2001);
  std::size_t largest_size = 0;
  const Asset* largest = nullptr;
  for (const Asset& asset : table) {
    const std::size_t size = vocanta::bundle::lookup(table, asset.key).body.size();
    if (size > largest_size) {
      largest_size = size;
      largest = &asset;
    }
  }
  if (largest != nullptr) report(*largest, 101);
  std::printf("goal: ratio <= 1.20\n");
  return 0;
}
