/*
 * Sorts addresses into app, web, inert and refused, and applies that sorting to a web view's
 * navigations, new-window requests, main-frame responses, window.open() requests and failed loads.
 * guard_navigation connects the handlers and gives decide-policy and create one shared heap
 * OpenOutside. A clicked web link or a web window request is handed to open_outside. A web
 * navigation of another kind passes the navigation check, and the main-frame response check then
 * stops it.
 */
#include "shell/navigation.h"

#include "shell/content_origin.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace vocanta::shell {

Destination destination_of(std::string_view uri) {
  // Checked before the scheme is read, so an address under the content origin is the app whatever
  // its scheme would say.
  if (uri.starts_with(origin_root)) return Destination::app;
  const auto colon = uri.find(':');
  // An address with no colon has no scheme and is refused; this covers the empty string
  // request_uri gives for a missing URI.
  if (colon == std::string_view::npos) return Destination::refused;
  std::string scheme(uri.substr(0, colon));
  // Lower-cased so that "HTTPS:" counts as web; taking unsigned char keeps tolower defined for
  // bytes above 127.
  std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  if (scheme == "http" || scheme == "https") return Destination::web;
  constexpr std::array<std::string_view, 3> inert{"about", "data", "blob"};
  if (std::ranges::find(inert, scheme) != inert.end()) return Destination::inert;
  return Destination::refused;
}

namespace {

std::string request_uri(WebKitURIRequest* request) {
  // A null request and a null URI both become "", which destination_of refuses.
  const gchar* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

// WebKit asks about iframe loads here as well, and does not say which frame
// navigates; a main-frame load that gets this far is stopped at its response.
gboolean decide_navigation(WebKitPolicyDecision* decision, const OpenOutside& open_outside) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = request_uri(webkit_navigation_action_get_request(action));
  const WebKitNavigationType type = webkit_navigation_action_get_navigation_type(action);
  switch (destination_of(uri)) {
    case Destination::app:
    case Destination::inert:
      webkit_policy_decision_use(decision);
      return TRUE;
    case Destination::web:
      // Only a link click goes to the browser. Form submissions to the web are dropped. Other
      // kinds, such as reloads or frame loads, are allowed here, and a main-frame one is stopped
      // in decide_response.
      if (type == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
        webkit_policy_decision_ignore(decision);
        open_outside(uri);
      } else if (type == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED ||
                 type == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED) {
        webkit_policy_decision_ignore(decision);
      } else {
        webkit_policy_decision_use(decision);
      }
      return TRUE;
    case Destination::refused:
      webkit_policy_decision_ignore(decision);
      return TRUE;
  }
  // Reached only for a value outside the four enumerators; FALSE leaves the decision to WebKit.
  return FALSE;
}

gboolean decide_new_window(WebKitPolicyDecision* decision, const OpenOutside& open_outside) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = request_uri(webkit_navigation_action_get_request(action));
  // The request is always ignored, so the view never opens a window of its own; only a web address
  // goes outside.
  webkit_policy_decision_ignore(decision);
  if (destination_of(uri) == Destination::web) open_outside(uri);
  return TRUE;
}

gboolean decide_response(WebKitPolicyDecision* decision, const OpenOutside& open_outside) {
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  // Subresources and frame documents return FALSE, so WebKit's default decides them.
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
  const std::string uri = request_uri(webkit_response_policy_decision_get_request(response));
  const Destination destination = destination_of(uri);
  // FALSE lets the default handling go on for the app and inert pages.
  if (destination == Destination::app || destination == Destination::inert) return FALSE;
  webkit_policy_decision_ignore(decision);
  // A main-frame https load that got past decide_navigation as a non-link navigation is stopped
  // here and handed to the browser; a refused scheme is only stopped.
  if (destination == Destination::web) open_outside(uri);
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  // data is the OpenOutside allocated in guard_navigation.
  const auto& open_outside = *static_cast<const OpenOutside*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      return decide_navigation(decision, open_outside);
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      return decide_new_window(decision, open_outside);
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      return decide_response(decision, open_outside);
    default:
      // Any other decision type keeps WebKit's default.
      return FALSE;
  }
}

// window.open() asks for a view of its own here, without a policy decision.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  const auto& open_outside = *static_cast<const OpenOutside*>(data);
  const std::string uri = request_uri(webkit_navigation_action_get_request(action));
  if (destination_of(uri) == Destination::web) open_outside(uri);
  // Returning null means no new view is made; the page's window.open() gets no window.
  return nullptr;
}

// The app stays on screen instead of an error page the learner could not
// leave.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError*, gpointer) {
  // TRUE suppresses WebKit's error page for every destination but the app, whose own failed loads
  // still show it; a null URI also returns FALSE.
  return failing_uri != nullptr && destination_of(failing_uri) != Destination::app;
}

}  // namespace

void guard_navigation(WebKitWebView* view, OpenOutside open_outside) {
  // One heap copy serves both handlers; the destroy notify on the decide-policy connection deletes
  // it.
  auto* shared = new OpenOutside(std::move(open_outside));
  g_signal_connect_data(
      view, "decide-policy", G_CALLBACK(on_decide_policy), shared,
      [](gpointer data, GClosure*) { delete static_cast<OpenOutside*>(data); }, GConnectFlags{});
  // Freed with the first handler; both go with the view.
  g_signal_connect(view, "create", G_CALLBACK(on_create), shared);
  // No user data, because this handler needs only the failing URI.
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
}

}  // namespace vocanta::shell
