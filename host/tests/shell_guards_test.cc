// The shell's guards that need no window: the call token that only the
// app's top document holds, where a navigation may go, and the window keys.
#include "shell/call_token.h"
#include "shell/navigation.h"
#include "shell/window_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace vocanta::shell;

// Two calls give two tokens. The checks require 64 characters, all lowercase hex digits, and that
// the two tokens differ, so a token is made anew at each start rather than fixed.
TEST(CallToken, IsFreshAndSecretSizedAtEveryStart) {
  const std::string first = new_call_token().value();
  const std::string second = new_call_token().value();
  EXPECT_EQ(first.size(), 64u);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos) << first;
  EXPECT_NE(first, second);
}

// strip_call_token returns the call text only when the message starts with the whole token
// followed by a line break. Every other shape gets the same error text, so a refused page cannot
// learn which part was wrong.
TEST(CallToken, OnlyACallBehindTheExactTokenPasses) {
  const std::string token = new_call_token().value();
  const std::string call = R"({"cmd":"read_data_file","args":{"filename":"app_data.json"}})";
  EXPECT_EQ(strip_call_token(token + "\n" + call, token).value(), call);

  std::string wrong = token;
  // Flips the last character between '0' and '1', so the guess keeps the right length and differs
  // in one place only; a token ending in '0' ends in '1'.
  wrong.back() = wrong.back() == '0' ? '1' : '0';
  const std::vector<std::string> refused{
      call,                           // a frame that posts the call alone
      wrong + "\n" + call,            // a guessed token
      token + call,                   // no line break after the token
      token.substr(1) + "\n" + call,  // shorter
      token,                          // the token with nothing after it
      "",
  };
  for (const std::string& message : refused) {
    const auto stripped = strip_call_token(message, token);
    ASSERT_FALSE(stripped.has_value()) << message;
    EXPECT_EQ(stripped.error(), "not allowed: page outside the app");
  }
  // With an empty expected token, a message that starts with a line break could pass a plain
  // prefix match; this pins that it is refused.
  EXPECT_FALSE(strip_call_token("\n" + call, "").has_value()) << "an empty token admits nothing";
}

// destination_of has four outcomes. The app scheme on host localhost is app, and on any other host
// is refused. http or https in any letter case is web. about, data and blob addresses are inert.
// Everything else is refused, including file, javascript, mailto, ftp, text without a scheme and
// the empty string.
TEST(Navigation, DestinationOfAnAddress) {
  const std::vector<std::pair<std::string, Destination>> cases{
      {"vocanta://localhost/index.html#settings", Destination::app},
      {"vocanta://localhost/", Destination::app},
      {"vocanta://elsewhere/index.html", Destination::refused},
      {"https://www.vocanta.example/help?lang=de", Destination::web},
      {"HTTP://127.0.0.1:8080/", Destination::web},
      {"about:blank", Destination::inert},
      {"about:srcdoc", Destination::inert},
      {"data:text/html,<p>x", Destination::inert},
      {"blob:vocanta://localhost/0b1c", Destination::inert},
      {"file:///etc/passwd", Destination::refused},
      {"javascript:alert(1)", Destination::refused},
      {"mailto:help@vocanta.example", Destination::refused},
      {"ftp://127.0.0.1/", Destination::refused},
      {"no scheme", Destination::refused},
      {"", Destination::refused},
  };
  for (const auto& [uri, destination] : cases) {
    EXPECT_EQ(destination_of(uri), destination) << uri;
  }
}

// Control with q in either case, or with w, closes; F11 with no modifiers switches full screen.
// Adding Shift to Control-w, adding Control to F11, a bare q, and other keys all give none.
TEST(WindowKeys, CtrlQAndCtrlWCloseF11SwitchesFullScreenAndTheRestGoesToThePage) {
  const auto ctrl = GDK_CONTROL_MASK;
  const auto none = static_cast<GdkModifierType>(0);
  struct Case {
    guint keyval;
    GdkModifierType state;
    WindowKey key;
  };
  const std::vector<Case> cases{
      {GDK_KEY_q, ctrl, WindowKey::close},
      {GDK_KEY_Q, ctrl, WindowKey::close},
      {GDK_KEY_w, ctrl, WindowKey::close},
      // Num Lock and Caps Lock do not change what the key means
      {GDK_KEY_w, static_cast<GdkModifierType>(ctrl | GDK_MOD2_MASK | GDK_LOCK_MASK), WindowKey::close},
      {GDK_KEY_F11, none, WindowKey::fullscreen},
      {GDK_KEY_F11, ctrl, WindowKey::none},
      {GDK_KEY_q, none, WindowKey::none},
      {GDK_KEY_w, static_cast<GdkModifierType>(ctrl | GDK_SHIFT_MASK), WindowKey::none},
      {GDK_KEY_plus, ctrl, WindowKey::none},
      {GDK_KEY_Escape, none, WindowKey::none},
      {GDK_KEY_Return, none, WindowKey::none},
  };
  for (const Case& c : cases) {
    // The failure message prints the key's GDK name and the raw modifier bits, because the cases
    // differ only in those two values.
    EXPECT_EQ(window_key(c.keyval, c.state), c.key) << gdk_keyval_name(c.keyval) << " " << c.state;
  }
}

}  // namespace
