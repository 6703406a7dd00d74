// Kill -9 torture of the data-file write. A child process replaces the data
// document through write_data_file's code path again and again, with
// versions of changing size, and is killed with SIGKILL at a random moment;
// afterwards the file must parse and be exactly one complete version.
//
//   data_file_torture [ROUNDS] [SEED]
//
// Prints the figures of the run; exits with 1 on the first torn file.
#include "commands/data_files.h"
#include "commands/regular_file.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using vocanta::commands::read_regular_file;
using vocanta::commands::write_data_file;

constexpr const char* file_name = "app_data.json";

// Version `i` of round `round`: its size runs from a few bytes to about
// 300 KB, so some writes take long enough to be cut anywhere.
std::string version(long round, long i) {
  const std::size_t padding = static_cast<std::size_t>((i * 7919) % 300000);
  nlohmann::json doc{{"round", round}, {"i", i}, {"word_progress", {{"Olá", {{"lvl", i % 6}, {"next", i}}}}},
                     {"pad", std::string(padding, 'x')}};
  return doc.dump();
}

[[noreturn]] void write_forever(const fs::path& dir, long round) {
  // One log line per write would flood the test's output.
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, STDERR_FILENO);
  for (long i = 0;; ++i) {
    if (!write_data_file(dir, file_name, version(round, i))) ::_exit(3);
  }
}

// Whether the file is one complete version; says what is wrong otherwise.
bool check(const fs::path& file, std::string& problem) {
  const auto text = read_regular_file(file);
  if (!text) {
    problem = "unreadable: " + text.error();
    return false;
  }
  const auto doc = nlohmann::json::parse(*text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("round") || !doc.contains("i")) {
    problem = "not a version: " + text->substr(0, 80);
    return false;
  }
  if (*text != version(doc["round"].get<long>(), doc["i"].get<long>())) {
    problem = "a torn version of round " + doc["round"].dump();
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const long rounds = argc > 1 ? std::atol(argv[1]) : 100;
  const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atol(argv[2])) : std::random_device()();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> kill_after_us(0, 30000);

  std::string pattern = (fs::temp_directory_path() / "vocanta-torture-XXXXXX").string();
  const fs::path dir = ::mkdtemp(pattern.data());
  const int saved_stderr = ::dup(STDERR_FILENO);
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, STDERR_FILENO);
  const bool seeded = write_data_file(dir, file_name, version(-1, 0)).has_value();
  ::dup2(saved_stderr, STDERR_FILENO);
  if (!seeded) {
    std::fprintf(stderr, "cannot write the first version in %s\n", dir.c_str());
    return 1;
  }

  long torn = 0;
  long leftover_temporaries = 0;
  const auto start = std::chrono::steady_clock::now();
  for (long round = 0; round < rounds; ++round) {
    const pid_t child = ::fork();
    if (child == 0) write_forever(dir, round);
    std::this_thread::sleep_for(std::chrono::microseconds(kill_after_us(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);

    std::string problem;
    if (!check(dir / file_name, problem)) {
      std::fprintf(stderr, "round %ld: %s\n", round, problem.c_str());
      ++torn;
      break;
    }
    // A writer killed between creating and renaming its temporary file
    // leaves that file behind; the next round starts clean.
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().filename().string().starts_with(".vocanta-")) {
        ++leftover_temporaries;
        fs::remove(entry.path());
      }
    }
  }
  const auto seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("data-file torture: %ld kills (seed %u), %ld torn files, %ld temporary files left by killed writers, %.1f s\n",
              rounds, seed, torn, leftover_temporaries, seconds);
  fs::remove_all(dir);
  return torn == 0 ? 0 : 1;
}
