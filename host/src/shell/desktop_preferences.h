// What the web view takes from the desktop: the languages of the process
// locale (navigator.languages) and the desktop's colour scheme
// (prefers-color-scheme), so that a page can start in the learner's language
// and colours.
//
// Languages: GLib's list of locale names, read from LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG in that order. WebKitGTK would otherwise ask the C
// library for the current LC_CTYPE, which falls back to "C" (and the engine to
// en-US) whenever the named locale is not installed.
//
// Colours: WebKitGTK 2.50 (GTK 3) reports a dark preference when GTK's
// gtk-application-prefer-dark-theme is set, or the theme (GTK_THEME, then
// gtk-theme-name) ends in "-dark", "-Dark" or ":dark". Desktops that switch to
// dark through the desktop portal's color-scheme alone (GNOME's "Dark" style)
// leave all of those untouched, so the portal's answer sets GTK's preference.
#pragma once

#include <glib.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vocanta::shell {

// The locale names as the engine takes them ("fr_FR", "fr"): names with an
// encoding or a modifier ("fr_FR.UTF-8", "ca_ES@valencia") and the C and
// POSIX locales are left out, the order is kept.
std::vector<std::string> web_view_languages(const char* const* locale_names);

enum class ColorScheme { no_preference, dark, light };

// The portal's org.freedesktop.appearance color-scheme in a Settings reply:
// a uint32 inside one or more variants (1 dark, 2 light, anything else no
// preference). Nullopt for a reply of another shape.
std::optional<ColorScheme> color_scheme_from_reply(GVariant* reply);

// Asks the desktop portal on the session bus, waiting at most `limit`.
// Nullopt without a session bus (none is started for the question), without a
// portal, or without an answer in time.
std::optional<ColorScheme> read_portal_color_scheme(std::chrono::milliseconds limit);

// Gives the context the locale's languages (the engine's own choice stays
// when the locale names none) and lets a dark or light portal preference set
// GTK's; needs GTK to be initialised.
void follow_desktop(WebKitWebContext* context);

}  // namespace vocanta::shell
