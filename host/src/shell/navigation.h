// What the window shows stays the app: a main-frame navigation away from the
// content origin is refused, and a web address the page links to or opens a
// window for goes to the system's browser instead, through the host command
// named for it. Frames inside the page may load what the page puts in them.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

namespace vocanta::shell {

enum class Destination {
  app,          // the content origin
  web,          // http and https: the system's browser shows these
  inert,        // about:, data: and blob:, which reach nothing outside
  refused,      // every other scheme (file:, ftp:, mailto:, custom ones)
};

Destination destination_of(std::string_view uri);

// Hands an address to the system's browser; runs on the main thread and
// must not wait.
using OpenOutside = std::function<void(const std::string& uri)>;

// Decides the navigations, new-window requests (links to a new window and
// window.open()) and main-frame responses of `view`, and keeps the error page of a failed outside load from replacing
// the app.
void guard_navigation(WebKitWebView* view, OpenOutside open_outside);

}  // namespace vocanta::shell
