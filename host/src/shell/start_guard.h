// Turns WebKit's fatal errors during the web view's start into the native
// error window.
//
// When one of WebKit's processes cannot start (the web process dies at once,
// its sandbox fails), WebKit reports a GLib fatal error ("readPIDFromPeer:
// Unexpected short read from PID socket") and GLib ends the program with a
// trap signal. While the guard is armed, such an error shows the error
// window instead and then hands the error to `end`, which ends the process;
// an error on another thread (WebKit launches its processes on one) waits
// there while the main thread does so. Before it is armed and after it is
// disarmed, fatal errors take GLib's own course.
#pragma once

#include <functional>
#include <string>

namespace vocanta::shell {

class StartGuard {
 public:
  // Must not return: it ends the process (after the window has closed).
  using End = std::function<void(const std::string& error)>;

  // Takes over GLib's log output for the life of the process; the first
  // guard of a process does. Call on the main thread.
  StartGuard(std::string product_name, End end);
  ~StartGuard();
  StartGuard(const StartGuard&) = delete;
  StartGuard& operator=(const StartGuard&) = delete;

  void arm();
  void disarm();
};

}  // namespace vocanta::shell
