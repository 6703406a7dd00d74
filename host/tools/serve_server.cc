/*
 * Runs an HTTP server on the loopback address whose one handler answers GET and HEAD by looking
 * the request path up in the embedded asset table and copying the result's status, headers and
 * body into the libsoup message. serve creates the main loop and its signal sources, binds, prints
 * the listening line with the bound port and runs until a signal quits the loop, then removes the
 * sources.
 */
#include "tools/serve_server.h"

#include "glib/handles.h"
#include "bundle/lookup.h"

#include <glib-unix.h>
#include <libsoup/soup.h>

#include <csignal>
#include <cstdint>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

namespace vocanta::serve {
namespace {

struct UriListFree {
  void operator()(GSList* list) const {
    g_slist_free_full(list, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
};
using UriList = std::unique_ptr<GSList, UriListFree>;

// Hands the decompressed body to libsoup without copying it.
glib::GBytesPtr body_bytes(std::vector<unsigned char> body) {
  // The vector moves to the heap and is freed by the GBytes free function once the last reference
  // drops, so its data stays valid while libsoup still holds the body.
  auto* owned = new std::vector<unsigned char>(std::move(body));
  return glib::GBytesPtr(g_bytes_new_with_free_func(
      owned->data(), owned->size(),
      [](gpointer data) { delete static_cast<std::vector<unsigned char>*>(data); }, owned));
}

void answer(SoupServerMessage* message, bundle::Response response) {
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  soup_server_message_set_status(message, static_cast<guint>(response.status), nullptr);
  // Non-200 answers carry only the status, with no content headers and no body.
  if (response.status != 200) return;
  soup_message_headers_replace(headers, "Content-Type", response.content_type.c_str());
  soup_message_headers_replace(headers, std::string(bundle::asset_header).c_str(),
                               bundle::asset_header_value(response.asset_key).c_str());
  soup_message_headers_replace(headers, "Cache-Control", "no-cache");
  // An empty asset leaves the body empty: libsoup refuses empty chunks.
  if (response.body.empty()) return;
  const glib::GBytesPtr bytes = body_bytes(std::move(response.body));
  soup_message_body_append_bytes(soup_server_message_get_response_body(message), bytes.get());
}

void handle_request(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer) {
  const char* method = soup_server_message_get_method(message);
  // libsoup interns method names, so comparing pointers with SOUP_METHOD_GET and SOUP_METHOD_HEAD
  // is enough.
  if (method != SOUP_METHOD_GET && method != SOUP_METHOD_HEAD) {
    soup_message_headers_replace(soup_server_message_get_response_headers(message), "Allow",
                                 "GET, HEAD");
    soup_server_message_set_status(message, SOUP_STATUS_METHOD_NOT_ALLOWED, nullptr);
    return;
  }
  // The path as sent, still percent-encoded: decoding is lookup()'s step.
  const char* path = g_uri_get_path(soup_server_message_get_uri(message));
  answer(message, bundle::lookup(bundle::embedded_assets(), path));
}

gboolean quit_loop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  // Continuing keeps the source alive, so serve's later g_source_remove still refers to a live id.
  return G_SOURCE_CONTINUE;
}

std::expected<int, std::string> listen(SoupServer* server, std::uint16_t port) {
  GError* raw_error = nullptr;
  // With port 0 the system picks a port, so the bound port is read back from the server's first
  // URI.
  if (!soup_server_listen_local(server, port, SOUP_SERVER_LISTEN_IPV4_ONLY, &raw_error)) {
    const glib::GErrorPtr error(raw_error);
    return std::unexpected("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                           error->message);
  }
  const UriList uris(soup_server_get_uris(server));
  if (!uris) return std::unexpected(std::string("no listening address"));
  return g_uri_get_port(static_cast<GUri*>(uris->data));
}

}  // namespace

std::expected<void, std::string> serve(std::uint16_t port) {
  // The signal sources exist before the listening line, so a caller may stop
  // the server as soon as it has read that line.
  const glib::GMainLoopPtr loop(g_main_loop_new(nullptr, FALSE));
  const guint term = g_unix_signal_add(SIGTERM, quit_loop, loop.get());
  const guint interrupt = g_unix_signal_add(SIGINT, quit_loop, loop.get());
  const glib::GObjectPtr<SoupServer> server(soup_server_new(nullptr, nullptr));
  soup_server_add_handler(server.get(), nullptr, handle_request, nullptr, nullptr);
  const auto bound = listen(server.get(), port);
  if (bound) {
    std::printf("listening on http://127.0.0.1:%d/\n", *bound);
    std::fflush(stdout);
    g_main_loop_run(loop.get());
  }
  // The sources are removed before the loop is released, on the error path too, since they hold
  // its pointer.
  g_source_remove(term);
  g_source_remove(interrupt);
  if (!bound) return std::unexpected(bound.error());
  return {};
}

}  // namespace vocanta::serve
