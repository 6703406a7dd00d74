/*
 * Reads the command line with a GLib option context and turns it into a CommandLine whose action
 * is start, help, version or refuse; answer then prints help, the version line or the refusal and
 * gives the exit status, or nothing when the program should start. Test builds accept four more
 * options, and usage lists them only for those builds. GLib's built-in help is switched off, so
 * usage() writes all help text.
 */
#include "app/command_line.h"

#include "app/build_settings.h"
#include "commands/data_dir.h"
#include "glib/handles.h"

#include <glib.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace vocanta::app {
namespace {

// Lets unique_ptr free the option context on every return path of read_command_line.
struct OptionContextFree {
  void operator()(GOptionContext* context) const { g_option_context_free(context); }
};
using OptionContextPtr = std::unique_ptr<GOptionContext, OptionContextFree>;

// Exit status of a refused command line, as the usage text states.
constexpr int refused = 2;

}  // namespace

CommandLine read_command_line(int& argc, char**& argv, BuildKind kind) {
  gboolean help = FALSE;
  gboolean version = FALSE;
  gboolean automation = FALSE;
  gboolean no_sandbox_check = FALSE;
  gint start_limit_seconds = 0;
  // Stays null unless the option is given; GLib allocates the string, and it is copied and freed
  // below.
  gchar* file_dialog_answers = nullptr;
  // Descriptions live in usage(): GLib's own help is switched off.
  const GOptionEntry shipped[] = {
      {"help", 'h', 0, G_OPTION_ARG_NONE, &help, nullptr, nullptr},
      {"version", 'V', 0, G_OPTION_ARG_NONE, &version, nullptr, nullptr},
      {},
  };
  // Like shipped, the array ends with an empty entry, which GLib reads as its end.
  const GOptionEntry test[] = {
      {"automation", 0, 0, G_OPTION_ARG_NONE, &automation, nullptr, nullptr},
      {"no-sandbox-check", 0, 0, G_OPTION_ARG_NONE, &no_sandbox_check, nullptr, nullptr},
      {"start-limit", 0, 0, G_OPTION_ARG_INT, &start_limit_seconds, nullptr, nullptr},
      {"answer-file-dialogs", 0, 0, G_OPTION_ARG_FILENAME, &file_dialog_answers, nullptr, nullptr},
      {},
  };
  OptionContextPtr context(g_option_context_new(nullptr));
  g_option_context_set_help_enabled(context.get(), FALSE);
  g_option_context_add_main_entries(context.get(), shipped, nullptr);
  // A shipped build never registers these, so for it an option such as --automation is unknown,
  // parsing fails and the line is refused.
  if (kind == BuildKind::test) g_option_context_add_main_entries(context.get(), test, nullptr);
  // GTK's options, without opening the display: --help answers without one.
  g_option_context_add_group(context.get(), gtk_get_option_group(FALSE));

  CommandLine line;
  GError* raw_error = nullptr;
  // Parsing takes the options it recognises out of argc and argv, GTK's among them, so anything
  // left after argv[0] is an argument no one accepted.
  const bool parsed = g_option_context_parse(context.get(), &argc, &argv, &raw_error);
  const glib::GErrorPtr error(raw_error);
  if (!parsed) {
    line.action = CommandLine::Action::refuse;
    line.complaint = error ? error->message : "the command line cannot be read";
  } else if (argc > 1) {
    line.action = CommandLine::Action::refuse;
    line.complaint = std::string("unexpected argument ") + argv[1];
  } else if (help) {
    line.action = CommandLine::Action::help;
  } else if (version) {
    line.action = CommandLine::Action::version;
  }
  // Options are filled in whatever the action; answer() only acts on the action.
  line.options.automation = automation;
  line.options.check_sandbox = !no_sandbox_check;
  // Zero or a negative value keeps the default limit; --start-limit=30 gives 30 seconds.
  if (start_limit_seconds > 0) line.options.start_limit = std::chrono::seconds(start_limit_seconds);
  if (file_dialog_answers) {
    // The path is copied into a std::string before g_free, so the CommandLine owns its own copy.
    line.file_dialog_answers = file_dialog_answers;
    g_free(file_dialog_answers);
  }
  return line;
}

std::string usage(BuildKind kind) {
  std::string text =
      "Usage: vocanta [OPTION...]\n"
      "Vocanta, a vocabulary trainer for European Portuguese: decks of phrases\n"
      "studied as flip cards or by typing them, in one window, offline.\n"
      "\n"
      "Options:\n"
      "  -h, --help            print this help and exit\n"
      "  -V, --version         print the version and exit\n"
      "  --display=DISPLAY     the X display to open; GTK's other options\n"
      "                        (--class, --name, --gdk-debug, ...) are taken too\n";
  if (kind == BuildKind::test) {
    text +=
        "\n"
        "Options of test builds:\n"
        "  --automation          let WebKitWebDriver drive the window\n"
        "  --no-sandbox-check    leave out the check of the web view's sandbox\n"
        "  --start-limit=SECONDS give up a start that shows no page by then\n"
        "  --answer-file-dialogs=FILE\n"
        "                        answer every file dialog with the path written in FILE\n";
  }
  const auto data_dir = commands::default_data_dir();
  text += "\nData: the progress, saved sessions and My Words list are kept in\n  ";
  // When no data directory can be found, the help shows the XDG pattern instead of a real path.
  text += data_dir ? data_dir->string() : std::string("$XDG_DATA_HOME/com.vocanta.desktop");
  text +=
      "\n"
      "(app_data.json, user_custom.json, and the web view's storage in webview/).\n"
      "\n"
      "Exit status: 0 when the window is closed, 101 when the program cannot\n"
      "start, 2 when the command line is refused.\n"
      "\n"
      "Manual: man vocanta\n";
  return text;
}

std::string version_line() { return std::string("vocanta ") + VOCANTA_VERSION; }

std::optional<int> answer(const CommandLine& line, BuildKind kind) {
  switch (line.action) {
    case CommandLine::Action::start:
      return std::nullopt;
    case CommandLine::Action::help:
      std::fputs(usage(kind).c_str(), stdout);
      return 0;
    case CommandLine::Action::version:
      std::printf("%s\n", version_line().c_str());
      return 0;
    case CommandLine::Action::refuse:
      // A refusal writes the complaint and then the full usage to standard error, leaving standard
      // output empty.
      std::fprintf(stderr, "vocanta: %s\n\n%s", line.complaint.c_str(), usage(kind).c_str());
      return refused;
  }
  // Reached only for a value outside the four enumerators, which is then treated like start.
  return std::nullopt;
}

}  // namespace vocanta::app
