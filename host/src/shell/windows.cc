/*
 * Keeps the label-to-window map under one mutex and turns size requests from any thread into idle
 * callbacks on the main loop. request_inner_size checks the label and the loop flag under the
 * lock, then queues a SizeRequest that holds a shared reference to the registry. apply_size looks
 * the window up again on the main thread, since it may have closed in the meantime, and resizes it
 * in logical pixels.
 */
#include "shell/windows.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace vocanta::shell {

int device_to_logical(std::uint32_t device_pixels, int scale_factor) {
  const std::uint64_t scale = static_cast<std::uint64_t>(std::max(scale_factor, 1));
  // Adding half the scale rounds to the nearest: 1921 device pixels at scale 2 give (1921 + 1) / 2
  // = 961. A scale below 1 is treated as 1, and a result of 0 is clamped up to 1.
  const std::uint64_t logical = (device_pixels + scale / 2) / scale;
  return static_cast<int>(
      std::clamp<std::uint64_t>(logical, 1, std::numeric_limits<int>::max()));
}

void WindowRegistry::add(std::string label, GtkWindow* window) {
  std::lock_guard lock(mutex_);
  // A label added twice keeps only the newer window.
  windows_.insert_or_assign(std::move(label), window);
}

void WindowRegistry::remove(std::string_view label) {
  std::lock_guard lock(mutex_);
  if (auto found = windows_.find(label); found != windows_.end()) {
    windows_.erase(found);
  }
}

GtkWindow* WindowRegistry::find(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second;
}

std::vector<GtkWindow*> WindowRegistry::all() const {
  std::lock_guard lock(mutex_);
  std::vector<GtkWindow*> windows;
  for (const auto& [label, window] : windows_) windows.push_back(window);
  return windows;
}

bool WindowRegistry::empty() const {
  std::lock_guard lock(mutex_);
  return windows_.empty();
}

void WindowRegistry::set_loop_running(bool running) {
  std::lock_guard lock(mutex_);
  loop_running_ = running;
}

namespace {

struct SizeRequest {
  std::shared_ptr<WindowRegistry> registry;
  std::string label;
  std::uint32_t width;
  std::uint32_t height;
};

gboolean apply_size(gpointer data) {
  // Taking ownership first frees the request on every return path.
  std::unique_ptr<SizeRequest> request(static_cast<SizeRequest*>(data));
  GtkWindow* window = request->registry->find(request->label);
  if (window == nullptr) return G_SOURCE_REMOVE;
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
  gtk_window_unmaximize(window);
  gtk_window_resize(window, device_to_logical(request->width, scale),
                    device_to_logical(request->height, scale));
  return G_SOURCE_REMOVE;
}

}  // namespace

std::expected<void, SizeRefusal> WindowRegistry::request_inner_size(std::string_view label,
                                                                     std::uint32_t width,
                                                                     std::uint32_t height) {
  {
    std::lock_guard lock(mutex_);
    if (!windows_.contains(label)) return std::unexpected(SizeRefusal::no_window);
    if (!loop_running_) return std::unexpected(SizeRefusal::loop_stopped);
  }
  // The shared_from_this reference keeps the registry alive until the idle callback runs, so the
  // registry must already be owned by a shared_ptr.
  auto* request = new SizeRequest{shared_from_this(), std::string(label), width, height};
  g_idle_add_full(G_PRIORITY_DEFAULT, apply_size, request, nullptr);
  return {};
}

}  // namespace vocanta::shell
