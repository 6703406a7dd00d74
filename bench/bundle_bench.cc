// Asset-lookup benchmark: the time lookup() takes to serve an asset, as a
// ratio to a bare Brotli decode of the same stored bytes into a buffer of
// known size, both measured in this run. Prints figures; never fails.
#include "lookup.h"

#include <brotli/decode.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using vocanta::bundle::Asset;
using Clock = std::chrono::steady_clock;

template <typename F>
double median_microseconds(int runs, F&& work) {
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(runs));
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::ranges::nth_element(times, times.begin() + runs / 2);
  return times[static_cast<std::size_t>(runs / 2)];
}

void report(const Asset& asset, int runs) {
  const std::size_t size = vocanta::bundle::lookup(vocanta::bundle::embedded_assets(), asset.key).body.size();
  std::vector<std::uint8_t> buffer(size);
  const double bare = median_microseconds(runs, [&] {
    std::size_t out = buffer.size();
    BrotliDecoderDecompress(asset.brotli.size(), asset.brotli.data(), &out, buffer.data());
  });
  const double served = median_microseconds(runs, [&] {
    const auto response = vocanta::bundle::lookup(vocanta::bundle::embedded_assets(), asset.key);
    if (response.body.size() != size) std::abort();
  });
  std::printf("%-40s %10zu B stored %10zu B served  bare %9.1f us  lookup %9.1f us  ratio %.2f\n",
              std::string(asset.key).c_str(), asset.brotli.size(), size, bare, served,
              served / bare);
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
