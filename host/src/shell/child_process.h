// A helper process the shell starts and owns: its standard error is read
// through a pipe, and it is waited for with a deadline. It runs in a process
// group of its own and inherits no descriptor but the standard three; a
// child still running when its owner goes is killed with its group and
// reaped, so none outlives the check it served or is left as a zombie.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <string>
#include <vector>

namespace vocanta::shell {

// How a child ended, with what it wrote to standard error.
struct ChildEnd {
  bool exited = false;  // true: `status` is its exit status; false: the signal that ended it
  int status = 0;
  std::string standard_error;
};

class ChildProcess {
 public:
  // Starts argv[0] (an absolute path) with argv, standard input and output
  // on /dev/null. Error: why it could not be started.
  static std::expected<ChildProcess, std::string> spawn(const std::vector<std::string>& argv);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // Waits until the child has ended, or kills it once `limit` has passed
  // (then the error says so). Call once.
  std::expected<ChildEnd, std::string> wait(std::chrono::milliseconds limit);

  pid_t pid() const { return pid_; }

 private:
  ChildProcess(pid_t pid, int error_pipe) : pid_(pid), error_pipe_(error_pipe) {}
  void kill_and_reap();

  pid_t pid_ = -1;
  int error_pipe_ = -1;
};

}  // namespace vocanta::shell
