#include "shell/bridge.h"

#include "shell/call_token.h"
#include "shell/content_origin.h"
#include "glib/handles.h"
#include "shell/page_scripts.h"
#include "shell/start_marks.h"
#include "bundle/utf8.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace vocanta::shell {

using namespace glib;
namespace {

struct ReplyUnref {
  void operator()(WebKitScriptMessageReply* reply) const {
    webkit_script_message_reply_unref(reply);
  }
};
using ReplyPtr = std::unique_ptr<WebKitScriptMessageReply, ReplyUnref>;

}  // namespace

// One call on its way: parsed on the main thread, run on the worker, and
// answered (and freed, together with its WebKit references) on the main
// thread again.
struct Bridge::Job {
  std::shared_ptr<const Dispatcher> dispatcher;
  std::string label;
  std::expected<Call, std::string> call;
  ReplyPtr reply;
  GObjectPtr<JSCContext> context;
  ChannelSend send;
  Reply answer;
};

namespace {

// The page receives the envelope as an object. A text result (a whole data
// file) goes over as a JavaScript string made straight from its bytes: JSON
// escaping it here and parsing it again in the page cost more than the rest
// of the call.
// Anything else, and text that is not valid UTF-8, goes through the JSON
// envelope, which replaces bad bytes with U+FFFD.
GObjectPtr<JSCValue> envelope(JSCContext* context, const Reply& answer) {
  if (!answer || !answer->is_string() ||
      !text::is_valid_utf8(answer->get_ref<const std::string&>())) {
    return adopt(jsc_value_new_from_json(context, encode_reply(answer).c_str()));
  }
  const auto& text = answer->get_ref<const std::string&>();
  GBytesPtr bytes(g_bytes_new(text.data(), text.size()));
  auto value = adopt(jsc_value_new_string_from_bytes(context, bytes.get()));
  auto object = adopt(jsc_value_new_object(context, nullptr, nullptr));
  jsc_value_object_set_property(object.get(), "ok", value.get());
  return object;
}

gboolean send_answer(gpointer data) {
  std::unique_ptr<Bridge::Job> job(static_cast<Bridge::Job*>(data));
  // A call the shell made itself waits for no answer.
  if (!job->reply) return G_SOURCE_REMOVE;
  auto value = envelope(job->context.get(), job->answer);
  webkit_script_message_reply_return_value(job->reply.get(), value.get());
  return G_SOURCE_REMOVE;
}

void run_job(gpointer data, gpointer) {
  auto* job = static_cast<Bridge::Job*>(data);
  const std::string_view name = job->call ? std::string_view(job->call->name) : "?";
  start_mark("call", name);
  try {
    job->answer = job->call ? job->dispatcher->dispatch(job->label, *job->call, job->send)
                            : Reply(std::unexpected(job->call.error()));
  } catch (const std::exception&) {
    job->answer = std::unexpected(std::string("internal error"));
  }
  start_mark("called", name);
  g_idle_add_full(G_PRIORITY_DEFAULT, send_answer, job, nullptr);
}

struct Endpoint {
  Bridge* bridge;
  WebKitWebView* view;
  std::string label;
};

bool from_content_origin(WebKitWebView* view) {
  const gchar* uri = webkit_web_view_get_uri(view);
  return uri != nullptr && std::string_view(uri).starts_with(origin_root);
}

struct ChannelMessage {
  std::shared_ptr<GObjectPtr<WebKitWebView>> view;
  std::string script;
};

// Runs on the main loop, in the order the messages were sent and before the
// reply that follows them. A page that has since left the content origin
// gets nothing.
gboolean deliver_message(gpointer data) {
  std::unique_ptr<ChannelMessage> message(static_cast<ChannelMessage*>(data));
  WebKitWebView* view = message->view->get();
  if (from_content_origin(view)) {
    webkit_web_view_evaluate_javascript(view, message->script.c_str(), -1, nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
  return G_SOURCE_REMOVE;
}

ChannelSend channel_sender(WebKitWebView* view) {
  auto shared = std::make_shared<GObjectPtr<WebKitWebView>>(retain(view));
  return [shared](const nlohmann::json& channel, const nlohmann::json& message) {
    if (!channel.is_object()) return;
    auto id = channel.find("__channel__");
    if (id == channel.end() || !id->is_number_unsigned()) return;
    std::string script = "window.__VOCANTA_INTERNALS__.deliver(" +
                         std::to_string(id->get<std::uint64_t>()) + "," +
                         message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                         ");";
    g_idle_add_full(G_PRIORITY_DEFAULT, deliver_message,
                    new ChannelMessage{shared, std::move(script)}, nullptr);
  };
}

GCharPtr string_of(JSCValue* value) {
  return GCharPtr(value != nullptr && jsc_value_is_string(value) ? jsc_value_to_string(value)
                                                                 : nullptr);
}

// The strings of an object's own properties, by name; anything else in it
// is left out, and the call then lacks that argument.
TextArgs texts_of(JSCValue* object) {
  TextArgs texts;
  if (object == nullptr || !jsc_value_is_object(object)) return texts;
  const GStrvPtr names(jsc_value_object_enumerate_properties(object));
  if (!names) return texts;
  for (gchar** name = names.get(); *name != nullptr; ++name) {
    auto value = adopt(jsc_value_object_get_property(object, *name));
    if (GCharPtr text = string_of(value.get())) texts.emplace_back(*name, text.get());
  }
  return texts;
}

// Every frame of the view can post to the handler; only the app's own top
// document holds the token (call_token.h). A message is the call's text, or
// [call text, {name: text argument}] when text arguments travel beside it.
gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
  const auto* endpoint = static_cast<const Endpoint*>(data);
  if (!from_content_origin(endpoint->view)) {
    webkit_script_message_reply_return_error_message(reply, "not allowed: page outside the app");
    return TRUE;
  }
  GCharPtr text;
  TextArgs texts;
  if (jsc_value_is_array(message)) {
    auto head = adopt(jsc_value_object_get_property_at_index(message, 0));
    text = string_of(head.get());
    auto beside = adopt(jsc_value_object_get_property_at_index(message, 1));
    texts = texts_of(beside.get());
  } else {
    text = string_of(message);
  }
  const auto call = strip_call_token(text ? text.get() : "", endpoint->bridge->call_token());
  if (!call) {
    webkit_script_message_reply_return_error_message(reply, call.error().c_str());
    return TRUE;
  }
  endpoint->bridge->submit(endpoint->label, *call, std::move(texts), reply,
                           jsc_value_get_context(message), endpoint->view);
  return TRUE;
}

// max_threads -1: as many threads as there are calls waiting.
std::expected<GThreadPool*, std::string> new_pool(int max_threads) {
  GError* raw_error = nullptr;
  GThreadPool* pool = g_thread_pool_new(run_job, nullptr, max_threads, FALSE, &raw_error);
  if (pool == nullptr) {
    GErrorPtr error(raw_error);
    return std::unexpected(std::string("command thread: ") + error->message);
  }
  return pool;
}

}  // namespace

std::expected<std::unique_ptr<Bridge>, std::string> Bridge::create(
    std::shared_ptr<const Dispatcher> dispatcher, Names ordered) {
  auto token = new_call_token();
  if (!token) return std::unexpected(token.error());
  auto ordered_pool = new_pool(1);
  if (!ordered_pool) return std::unexpected(ordered_pool.error());
  OrderedLane ordered_lane(*ordered_pool);
  auto background_pool = new_pool(-1);
  if (!background_pool) return std::unexpected(background_pool.error());
  return std::unique_ptr<Bridge>(new Bridge(std::move(dispatcher), std::move(ordered),
                                            std::move(*token), std::move(ordered_lane),
                                            BackgroundLane(*background_pool)));
}

Bridge::Bridge(std::shared_ptr<const Dispatcher> dispatcher, Names ordered, std::string token,
               OrderedLane ordered_lane, BackgroundLane background_lane)
    : dispatcher_(std::move(dispatcher)),
      ordered_(std::move(ordered)),
      token_(std::move(token)),
      background_lane_(std::move(background_lane)),
      ordered_lane_(std::move(ordered_lane)) {}

GThreadPool* Bridge::lane_for(const std::expected<Call, std::string>& call) const {
  return call && ordered_.contains(call->name) ? ordered_lane_.get() : background_lane_.get();
}

void Bridge::attach(WebKitUserContentManager* manager, WebKitWebView* view, std::string label) {
  const std::string name(bridge_handler_name);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, name.c_str(),
                                                                        nullptr);
  const std::string signal = "script-message-with-reply-received::" + name;
  g_signal_connect_data(
      manager, signal.c_str(), G_CALLBACK(on_message), new Endpoint{this, view, std::move(label)},
      [](gpointer data, GClosure*) { delete static_cast<Endpoint*>(data); }, GConnectFlags{});
}

void Bridge::submit(std::string label, std::string_view message, TextArgs texts,
                    WebKitScriptMessageReply* reply, JSCContext* context, WebKitWebView* view) {
  queue(new Job{dispatcher_, std::move(label), parse_call(message, std::move(texts)),
                ReplyPtr(webkit_script_message_reply_ref(reply)), retain(context),
                channel_sender(view), {}});
}

void Bridge::run_unanswered(std::string label, Call call) {
  queue(new Job{dispatcher_, std::move(label), std::move(call), nullptr, nullptr, {}, {}});
}

void Bridge::queue(Job* job) {
  GError* raw_error = nullptr;
  if (!g_thread_pool_push(lane_for(job->call), job, &raw_error)) {
    GErrorPtr error(raw_error);
    job->answer = std::unexpected(std::string("command thread: ") + error->message);
    send_answer(job);
  }
}

}  // namespace vocanta::shell
