// Install benchmark: the time install_update() takes to unpack a release
// tarball beside a portable installation, check it and swap it in, median
// of several rounds in wall-clock and process CPU time. Prints figures;
// never part of ctest.
//
//   bench_updater_install TARBALL [ROUNDS]
#include "updater/installation.h"
#include "updater/update.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Takes the vector by value so nth_element can reorder a copy. With an even count it returns the
// upper of the two middle values: for 4 rounds it is the element at index 2 of the sorted order,
// not an average of two.
double median(std::vector<double> values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::ranges::nth_element(values, middle);
  return *middle;
}

// Process CPU time adds up every thread of the process, so any work install_update runs on other
// threads is counted. Seconds times 1e3 and nanoseconds divided by 1e6 both give milliseconds.
double cpu_milliseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s TARBALL [ROUNDS]\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  // The whole tarball is read into memory once, before any timing, so reading the file is outside
  // every measured round.
  const std::vector<unsigned char> archive{std::istreambuf_iterator<char>(in), {}};
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
  std::string pattern = (fs::temp_directory_path() / "vocanta-install-bench-XXXXXX").string();
  // mkdtemp rewrites the trailing XXXXXX in place, which is why the pattern is a mutable string
  // whose own buffer is passed.
  const fs::path dir = mkdtemp(pattern.data());
  const fs::path installation = dir / "Vocanta";
  std::vector<double> wall;
  std::vector<double> cpu;
  // Every round starts from the same state, a fresh installation directory holding one placeholder
  // program file, so a previous round's swap never shapes the next one.
  for (int round = 0; round < rounds; ++round) {
    fs::remove_all(installation);
    fs::create_directories(installation);
    std::ofstream(installation / "vocanta") << "old program";
    // Both clocks start only after the setup, so the figures cover install_update alone.
    const double cpu_start = cpu_milliseconds();
    const auto start = std::chrono::steady_clock::now();
    auto installed = vocanta::updater::install_update(archive, installation, {},
                                                      vocanta::updater::system_swap_ops());
    wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                       .count());
    cpu.push_back(cpu_milliseconds() - cpu_start);
    // Each round's figures are pushed before its result is checked; a failed install ends the run
    // with status 1.
    if (!installed) {
      std::fprintf(stderr, "install failed: %s\n", installed.error().c_str());
      return 1;
    }
  }
  fs::remove_all(dir);
  std::printf("install of %zu bytes: median %.1f ms wall, %.1f ms CPU over %d rounds\n",
              archive.size(), median(wall), median(cpu), rounds);
  return 0;
}
