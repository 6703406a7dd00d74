/*
 * Serves the vocanta scheme from the compiled-in assets. answer_request turns a bundle lookup into
 * a status, headers and a body, and respond hands these to WebKit as a URI scheme response.
 * register_content_origin installs on_request with a heap OriginTable, which WebKit frees through
 * the destroy callback, and marks the scheme as secure and CORS-enabled.
 */
#include "shell/content_origin.h"

#include "glib/handles.h"
#include "shell/start_marks.h"

#include <libsoup/soup.h>

#include <memory>

namespace vocanta::shell {

using namespace glib;

OriginAnswer answer_request(std::span<const bundle::Asset> assets, std::string_view path,
                            std::string_view method) {
  bundle::Response found = bundle::lookup(assets, path);
  // Content-Length comes from the looked-up body even for HEAD, whose body is later left empty.
  OriginAnswer answer{found.status};
  answer.headers = {
      {"Content-Type", found.content_type},
      {"Content-Length", std::to_string(found.body.size())},
  };
  // The asset header is added only when the lookup names an asset key.
  if (!found.asset_key.empty()) {
    answer.headers.emplace_back(std::string(bundle::asset_header),
                                bundle::asset_header_value(found.asset_key));
  }
  if (method != "HEAD") {
    answer.body = std::move(found.body);
  }
  return answer;
}

namespace {

// Holds the span on the heap, because the scheme callback receives its user data as a single
// pointer.
struct OriginTable {
  std::span<const bundle::Asset> assets;
};

// The body moves into a GBytes that frees it when WebKit has read it.
GBytesPtr take_bytes(std::vector<unsigned char>&& body) {
  // The vector moves to the heap so that its buffer stays put; the free function deletes it when
  // the GBytes' last reference goes.
  auto* owned = new std::vector<unsigned char>(std::move(body));
  return GBytesPtr(g_bytes_new_with_free_func(
      owned->data(), owned->size(),
      [](gpointer data) { delete static_cast<std::vector<unsigned char>*>(data); }, owned));
}

// Returns the first header with that exact name, or an empty string when there is none.
std::string header_value(const OriginAnswer& answer, std::string_view name) {
  for (const auto& [key, value] : answer.headers) {
    if (key == name) return value;
  }
  return {};
}

void respond(WebKitURISchemeRequest* request, OriginAnswer answer) {
  // The length is read before the move leaves answer.body empty.
  gsize length = answer.body.size();
  GBytesPtr bytes = take_bytes(std::move(answer.body));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(length)));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(),
                                              header_value(answer, "Content-Type").c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    // replace keeps one value per name, so when a name repeats, its last value wins.
    soup_message_headers_replace(headers, name.c_str(), value.c_str());
  }
  // The response takes over the headers.
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* table = static_cast<const OriginTable*>(data);
  const gchar* path = webkit_uri_scheme_request_get_path(request);
  const gchar* method = webkit_uri_scheme_request_get_http_method(request);
  start_mark("request", path ? path : "/");
  // A request with no path or method is answered as / and GET.
  respond(request, answer_request(table->assets, path ? path : "/", method ? method : "GET"));
}

}  // namespace

void register_content_origin(WebKitWebContext* context, std::span<const bundle::Asset> assets) {
  const std::string scheme(origin_scheme);
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(), on_request, new OriginTable{assets},
      [](gpointer data) { delete static_cast<OriginTable*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace vocanta::shell
