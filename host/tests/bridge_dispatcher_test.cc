/*
 * Covers the page bridge. parse_call turns a JSON message plus separate text arguments into a
 * Call, and encode_reply turns a Reply into {"ok":…} or {"error":…} text. Dispatcher routes each
 * Call: the host handler is asked first and may decline with nullopt, declined names go to plugin
 * commands the calling window is permitted to use, and an exception thrown by a handler becomes an
 * error reply.
 */
#include "shell/dispatcher.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using nlohmann::json;
using vocanta::shell::Call;
using vocanta::shell::Dispatcher;
using vocanta::shell::encode_reply;
using vocanta::shell::parse_call;
using vocanta::shell::Plugin;
using vocanta::shell::Reply;

// A null name marks a message that must be refused. args is the expected argument object
// otherwise.
struct MessageCase {
  const char* message;
  const char* name;   // nullptr: refused
  json args;
};

class CallMessage : public testing::TestWithParam<MessageCase> {};

TEST_P(CallMessage, ParsesOrRefuses) {
  const MessageCase& c = GetParam();
  auto call = parse_call(c.message);
  if (c.name == nullptr) {
    ASSERT_FALSE(call.has_value()) << c.message;
    EXPECT_TRUE(call.error().starts_with("invalid call: ")) << call.error();
    return;
  }
  ASSERT_TRUE(call.has_value()) << call.error();
  EXPECT_EQ(call->name, c.name);
  EXPECT_EQ(call->args, c.args);
}

// Missing or null args become an empty object, while any other non-object args are refused. cmd
// must be a string, and the whole message must be a JSON object. Non-JSON text and empty text are
// refused.
INSTANTIATE_TEST_SUITE_P(
    Messages, CallMessage,
    testing::Values(
        MessageCase{R"({"cmd":"read_data_file","args":{"filename":"a.json"}})", "read_data_file",
                    json{{"filename", "a.json"}}},
        MessageCase{R"({"cmd":"plugin:updater|check"})", "plugin:updater|check", json::object()},
        MessageCase{R"({"cmd":"x","args":null})", "x", json::object()},
        MessageCase{R"({"cmd":"x","args":[1]})", nullptr, {}},
        MessageCase{R"({"cmd":"x","args":"a"})", nullptr, {}},
        MessageCase{R"({"args":{}})", nullptr, {}},
        MessageCase{R"({"cmd":7})", nullptr, {}},
        MessageCase{R"(["cmd"])", nullptr, {}},
        MessageCase{"not json", nullptr, {}},
        MessageCase{"", nullptr, {}}));

// Text arguments are merged into the JSON args, so a large or non-ASCII value arrives intact
// without being embedded in the message. A key given in both places is refused rather than letting
// one value silently win.
TEST(CallMessage, TextArgumentsJoinTheJsonOnesAndMayNotRepeatThem) {
  const std::string file(70000, 'x');
  auto call = parse_call(R"({"cmd":"write_data_file","args":{}})",
                         {{"filename", "app_data.json"}, {"contents", "{\"Olá\":\"" + file + "\"}"}});
  ASSERT_TRUE(call.has_value()) << call.error();
  EXPECT_EQ(call->args, (json{{"filename", "app_data.json"}, {"contents", "{\"Olá\":\"" + file + "\"}"}}));

  auto alone = parse_call(R"({"cmd":"read_data_file"})", {{"filename", "a.json"}});
  ASSERT_TRUE(alone.has_value()) << alone.error();
  EXPECT_EQ(alone->args, (json{{"filename", "a.json"}}));

  auto twice = parse_call(R"({"cmd":"open_url","args":{"url":"a"}})", {{"url", "b"}});
  ASSERT_FALSE(twice.has_value());
  EXPECT_TRUE(twice.error().starts_with("invalid call: ")) << twice.error();
}

TEST(Reply, CarriesValueOrExactErrorText) {
  // A null value still produces an "ok" member. Error text is escaped as a JSON string, so the
  // quotes inside survive.
  EXPECT_EQ(encode_reply(json()), R"({"ok":null})");
  EXPECT_EQ(encode_reply(json("Olá")), "{\"ok\":\"Olá\"}");
  EXPECT_EQ(encode_reply(std::unexpected(std::string("read: No such file \"x\""))),
            R"({"error":"read: No such file \"x\""})");
}

TEST(Reply, ReplacesInvalidUtf8InsteadOfFailing) {
  // The invalid byte is replaced by the three bytes of U+FFFD, so the reply is still produced
  // instead of failing the call.
  EXPECT_EQ(encode_reply(json(std::string("a\xff" "b"))), "{\"ok\":\"a\xEF\xBF\xBD" "b\"}");
}

class Routing : public testing::Test {
 protected:
  // The host handler counts its calls and declines unknown names with nullopt. The one plugin
  // exposes "check", which is reachable as "plugin:updater|check". Only the window labelled "main"
  // holds permission for it.
  Routing()
      : dispatcher_(
            [this](std::string_view name, const json& args) -> std::optional<Reply> {
              host_calls_++;
              if (name == "echo") return args;
              if (name == "fail") return std::unexpected(std::string("write: disk full"));
              if (name == "throw") throw std::runtime_error("boom");
              return std::nullopt;
            },
            {Plugin{.name = "updater",
                    .commands = {{"check", [](const json&, const vocanta::shell::ChannelSend&) -> Reply { return json("checked"); }}}}},
            {{"main", {"plugin:updater|check"}}}) {}

  Reply run(std::string_view label, std::string name, json args = json::object()) {
    return dispatcher_.dispatch(label, Call{std::move(name), std::move(args)});
  }

  // host_calls_ is declared before dispatcher_, so it is set up first. The handler that
  // dispatcher_ stores writes to it through this.
  int host_calls_ = 0;
  Dispatcher dispatcher_;
};

// Host commands carry no permission check: a window with any label reaches them, and their error
// replies pass through unchanged.
TEST_F(Routing, HostHandlerAnswersItsOwnNamesFromAnyWindow) {
  EXPECT_EQ(run("main", "echo", json{{"a", 1}}), json({{"a", 1}}));
  EXPECT_EQ(run("other", "echo", json{{"b", 2}}), json({{"b", 2}}));
  EXPECT_EQ(run("main", "fail"), Reply(std::unexpected(std::string("write: disk full"))));
}

TEST_F(Routing, DeclinedNamesGoToPluginsWithPermission) {
  // host_calls_ == 1 shows that the host was asked first and declined before the plugin answered.
  // The "settings" window reaches a real command but lacks the permission.
  EXPECT_EQ(run("main", "plugin:updater|check"), json("checked"));
  EXPECT_EQ(host_calls_, 1);
  EXPECT_EQ(run("settings", "plugin:updater|check"),
            Reply(std::unexpected(
                std::string("not allowed: plugin:updater|check from window \"settings\""))));
}

TEST_F(Routing, UnknownNamesReject) {
  // Names are case-sensitive. "main" is not permitted "install" either, yet the reply says
  // unknown, so a command's existence is checked before permission.
  EXPECT_EQ(run("main", "Read_Data_File"),
            Reply(std::unexpected(std::string("unknown command: Read_Data_File"))));
  EXPECT_EQ(run("main", "plugin:updater|install"),
            Reply(std::unexpected(std::string("unknown command: plugin:updater|install"))));
}

TEST_F(Routing, ExceptionBecomesErrorReply) {
  // The thrown message is wrapped with the command name and "internal error", so the page receives
  // an error reply instead of the exception escaping the dispatcher.
  Reply reply = run("main", "throw");
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), "throw: internal error: boom");
}

}  // namespace
