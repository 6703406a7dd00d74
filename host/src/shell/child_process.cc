/*
 * Starts a helper with posix_spawn, routes its standard error into a pipe whose read end the
 * parent drains without blocking, and waits for the helper against a deadline. spawn hands the pid
 * and the read end to a ChildProcess. wait reaps the child and gathers its error text, up to 4096
 * bytes. kill_and_reap kills the whole process group and reaps it; the destructor, move assignment
 * and an expired deadline all run it.
 */
#include "shell/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

extern char** environ;

namespace vocanta::shell {
namespace {

// Enough for the lines a failing helper writes; the rest is read and dropped.
constexpr std::size_t kept_error_bytes = 4096;

struct SpawnActions {
  posix_spawn_file_actions_t actions;
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
};

struct SpawnAttributes {
  posix_spawnattr_t attributes;
  SpawnAttributes() { posix_spawnattr_init(&attributes); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

// Closes its descriptor when it goes out of scope, unless release() has handed it on.
struct Descriptor {
  int fd = -1;
  explicit Descriptor(int value) : fd(value) {}
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int release() { return std::exchange(fd, -1); }
};

// Reads what the pipe holds now; true once the writer has closed it.
bool drain(int fd, std::string& kept) {
  char buffer[1024];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      // room is what is left of the 4096-byte cap: with 4000 bytes kept and 1024 read, only 96 are
      // appended. Once the cap is full, reads still empty the pipe but keep nothing.
      const std::size_t room = kept_error_bytes - std::min(kept.size(), kept_error_bytes);
      kept.append(buffer, std::min(static_cast<std::size_t>(got), room));
      continue;
    }
    if (got == 0) return true;
    if (errno == EINTR) continue;
    // EAGAIN means the pipe is empty for now but still open; any other read error is reported as
    // closed, so the pipe is not polled again.
    return errno != EAGAIN;
  }
}

ChildEnd ended(int wait_status, std::string standard_error) {
  if (WIFEXITED(wait_status)) return {true, WEXITSTATUS(wait_status), std::move(standard_error)};
  return {false, WTERMSIG(wait_status), std::move(standard_error)};
}

}  // namespace

std::expected<ChildProcess, std::string> ChildProcess::spawn(const std::vector<std::string>& argv) {
  if (argv.empty()) return std::unexpected(std::string("no command"));
  int ends[2];
  // O_CLOEXEC keeps both ends out of the child, except the copy that dup2 places on its standard
  // error.
  if (pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
  Descriptor reading(ends[0]);
  Descriptor writing(ends[1]);
  // Only the parent's read end is non-blocking, so drain returns as soon as the pipe is
  // momentarily empty.
  fcntl(reading.fd, F_SETFL, O_NONBLOCK);

  SpawnActions spawn_actions;
  posix_spawn_file_actions_addopen(&spawn_actions.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&spawn_actions.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&spawn_actions.actions, writing.fd, STDERR_FILENO);
  // Descriptors the program holds (pipes others wait on to close) stay out
  // of the child and of whatever it leaves behind.
  posix_spawn_file_actions_addclosefrom_np(&spawn_actions.actions, STDERR_FILENO + 1);
  // A group of its own, so that its own children go with it when it is killed.
  SpawnAttributes spawn_attributes;
  posix_spawnattr_setflags(&spawn_attributes.attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 makes the child's group id equal to its own pid, which is what kill_and_reap signals
  // as -pid.
  posix_spawnattr_setpgroup(&spawn_attributes.attributes, 0);

  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (int error = posix_spawn(&pid, args[0], &spawn_actions.actions,
                              &spawn_attributes.attributes, args.data(), environ);
      error != 0) {
    return std::unexpected("cannot run " + argv[0] + ": " + std::strerror(error));
  }
  // The parent's write end closes here as writing goes out of scope, leaving the child as the
  // pipe's only writer, so the parent sees end of file once the child is gone.
  return ChildProcess(pid, reading.release());
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), error_pipe_(std::exchange(other.error_pipe_, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    kill_and_reap();
    pid_ = std::exchange(other.pid_, -1);
    error_pipe_ = std::exchange(other.error_pipe_, -1);
  }
  return *this;
}

ChildProcess::~ChildProcess() { kill_and_reap(); }

void ChildProcess::kill_and_reap() {
  if (pid_ > 0) {
    // A negative pid sends SIGKILL to the whole group; waitpid then reaps the child itself,
    // retrying when a signal interrupts it.
    kill(-pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  if (error_pipe_ >= 0) close(std::exchange(error_pipe_, -1));
}

std::expected<ChildEnd, std::string> ChildProcess::wait(std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  if (pid_ <= 0) return std::unexpected(std::string("the child was already waited for"));
  const auto deadline = Clock::now() + limit;
  // A pidfd wakes the wait the moment the child ends; without one (an old
  // kernel) the wait looks again every few milliseconds.
  Descriptor exit_watch(static_cast<int>(syscall(SYS_pidfd_open, pid_, 0)));
  constexpr auto recheck = std::chrono::milliseconds(10);
  std::string standard_error;
  bool pipe_open = true;
  for (;;) {
    int status = 0;
    const pid_t reaped = waitpid(pid_, &status, WNOHANG);
    // One last drain picks up whatever the child wrote before it ended, if the pipe had not yet
    // closed.
    if (reaped == pid_) {
      pid_ = -1;
      if (pipe_open) drain(error_pipe_, standard_error);
      return ended(status, std::move(standard_error));
    }
    if (reaped < 0 && errno != EINTR) {
      pid_ = -1;
      return std::unexpected(std::string(std::strerror(errno)));
    }
    // Rounded up, so that a few microseconds left still count as 1 ms and do not end the wait
    // early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      kill_and_reap();
      return std::unexpected("no answer within " + std::to_string(limit.count()) + " ms");
    }
    // poll ignores an entry with a negative descriptor, so a closed pipe or a missing pidfd is
    // skipped without changing the array.
    pollfd watched[2] = {{pipe_open ? error_pipe_ : -1, POLLIN, 0}, {exit_watch.fd, POLLIN, 0}};
    // With a pidfd, poll can sleep until the deadline; without one it wakes at least every 10 ms
    // to call waitpid again.
    const auto timeout = exit_watch.fd >= 0 ? left : std::min(left, recheck);
    poll(watched, 2, static_cast<int>(timeout.count()));
    // Once drain reports the pipe closed, it is no longer polled; the descriptor itself stays open
    // until kill_and_reap closes it.
    if (pipe_open && watched[0].revents != 0) pipe_open = !drain(error_pipe_, standard_error);
  }
}

}  // namespace vocanta::shell
