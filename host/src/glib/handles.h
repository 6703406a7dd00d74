// Owners for GLib handles (and GObject-based ones: GTK, WebKit, libsoup), so
// that every reference taken is given back on every path, including early
// returns.
#pragma once

#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <utility>

namespace vocanta::glib {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// A strong reference to a GObject of type T.
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference that the caller already owns (a *_new() result).
template <typename T>
GObjectPtr<T> adopt(T* object) {
  return GObjectPtr<T>(object);
}

// Takes a new reference to an object owned elsewhere.
template <typename T>
GObjectPtr<T> retain(T* object) {
  return GObjectPtr<T>(static_cast<T*>(g_object_ref(object)));
}

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};

using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GStrvFree {
  void operator()(gchar** strings) const { g_strfreev(strings); }
};

// A NULL-terminated array of strings, each owned with the array.
using GStrvPtr = std::unique_ptr<gchar*, GStrvFree>;

// A list whose cells are owned, not the data they point at.
struct GListFree {
  void operator()(GList* list) const { g_list_free(list); }
};

using GListPtr = std::unique_ptr<GList, GListFree>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GBytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};

using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct GMainLoopUnref {
  void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};

using GMainLoopPtr = std::unique_ptr<GMainLoop, GMainLoopUnref>;

struct GVariantUnref {
  void operator()(GVariant* variant) const { g_variant_unref(variant); }
};

using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

}  // namespace vocanta::glib
