// Owners for the GLib and libsoup handles vocanta-serve holds.
#pragma once

#include <glib-object.h>
#include <glib.h>

#include <memory>

namespace vocanta::serve {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
// Owning pointer for any GObject type; unique_ptr skips the deleter on null, so an empty handle is
// never unreffed.
template <typename T>
using Object = std::unique_ptr<T, ObjectUnref>;

struct MainLoopUnref {
  void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};
using MainLoop = std::unique_ptr<GMainLoop, MainLoopUnref>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

struct UriListFree {
  // Frees the list and unrefs each GUri element, matching an owned URI list such as
  // soup_server_get_uris returns.
  void operator()(GSList* list) const { g_slist_free_full(list, reinterpret_cast<GDestroyNotify>(g_uri_unref)); }
};
using UriList = std::unique_ptr<GSList, UriListFree>;

struct BytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using Bytes = std::unique_ptr<GBytes, BytesUnref>;

}  // namespace vocanta::serve
