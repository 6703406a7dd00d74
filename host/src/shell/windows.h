// Window lookup by label and the size requests that may come from any thread.
// GTK itself is touched on the main thread only: a request from elsewhere is
// queued on the main loop and carried out there.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vocanta::shell {

enum class SizeRefusal {
  no_window,     // no window has that label
  loop_stopped,  // the event loop is gone, nothing would carry the request out
};

// Device pixels to logical ones at the window's integer scale factor,
// rounded to the nearest and at least 1 (GTK refuses a size of 0).
int device_to_logical(std::uint32_t device_pixels, int scale_factor);

class WindowRegistry : public std::enable_shared_from_this<WindowRegistry> {
 public:
  // Main thread only.
  void add(std::string label, GtkWindow* window);
  void remove(std::string_view label);
  GtkWindow* find(std::string_view label) const;
  // Every window still open.
  std::vector<GtkWindow*> all() const;
  bool empty() const;
  void set_loop_running(bool running);

  // Any thread. Returns once the request is queued; the window leaves the
  // maximized state first, since GTK drops a size request while maximized.
  std::expected<void, SizeRefusal> request_inner_size(std::string_view label,
                                                      std::uint32_t width,
                                                      std::uint32_t height);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, GtkWindow*, std::less<>> windows_;
  bool loop_running_ = false;
};

}  // namespace vocanta::shell
