/*
 * Lets a command thread show GTK's native file chooser on the main loop and block until the
 * learner answers. ask_for_file heap-allocates a Pending, queues show_dialog as an idle callback
 * on the default context, and waits on the promise's future. on_response fulfils the promise,
 * frees the Pending and drops the dialog. dialog_open is shared across threads and lets only one
 * request through at a time.
 */
#include "shell/file_dialog.h"

#include "glib/handles.h"

#include <gtk/gtk.h>

#include <atomic>
#include <future>
#include <utility>

namespace vocanta::shell {

using namespace glib;
namespace {

// Set by the exchange in ask_for_file and cleared only after the answer has arrived.
std::atomic<bool> dialog_open{false};

struct Pending {
  std::shared_ptr<WindowRegistry> windows;
  std::string parent;
  FileDialogRequest request;
  std::promise<FileDialogAnswer> answer;
};

FileDialogAnswer chosen_file(GtkFileChooser* chooser) {
  // The returned file is a new reference; adopting it releases it here. No file gives nullopt, the
  // same as a cancel.
  const GObjectPtr<GFile> file = adopt(gtk_file_chooser_get_file(chooser));
  if (!file) return std::optional<std::filesystem::path>();
  const GCharPtr path(g_file_get_path(file.get()));
  // g_file_get_path gives null for a file with no local path, which becomes an error rather than a
  // cancel.
  if (!path) return std::unexpected(std::string("dialog: the chosen file is not on a local disk"));
  return std::optional<std::filesystem::path>(path.get());
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes ownership of the Pending that ask_for_file allocated, so it is freed when this handler
  // returns.
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  // Any response other than accept, such as cancel or closing the dialog, answers with an empty
  // optional.
  pending->answer.set_value(response == GTK_RESPONSE_ACCEPT ? chosen_file(GTK_FILE_CHOOSER(dialog))
                                                            : std::optional<std::filesystem::path>());
  // The dialog's last reference, taken when it was made.
  g_object_unref(dialog);
}

void add_json_filter(GtkFileChooser* chooser) {
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, "JSON");
  gtk_file_filter_add_pattern(filter, "*.json");
  gtk_file_chooser_add_filter(chooser, filter);  // the chooser takes the floating reference
}

gboolean show_dialog(gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  const bool save = pending->request.kind == FileDialogRequest::Kind::save;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      pending->request.title.c_str(), pending->windows->find(pending->parent),
      save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  add_json_filter(chooser);
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_name(chooser, pending->request.suggested_name.c_str());
  }
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  // The idle source runs once.
  return G_SOURCE_REMOVE;
}

}  // namespace

FileDialogAnswer ask_for_file(const std::shared_ptr<WindowRegistry>& windows,
                              const std::string& parent, FileDialogRequest request) {
  // Waiting here on the main thread would block the very loop that has to show the dialog, so the
  // answer could never come.
  if (g_main_context_is_owner(g_main_context_default())) {
    return std::unexpected(std::string("dialog: asked for on the main thread"));
  }
  if (windows->find(parent) == nullptr) return std::unexpected(std::string("dialog: no main window"));
  // exchange returns the previous value, so of two concurrent callers only the one that sees false
  // goes on.
  if (dialog_open.exchange(true)) {
    return std::unexpected(std::string("dialog: another file dialog is open"));
  }
  auto* pending = new Pending{windows, parent, std::move(request), {}};
  auto answer = pending->answer.get_future();
  // Ownership of pending passes through show_dialog to on_response; the future below is what ties
  // this thread to them.
  g_idle_add_full(G_PRIORITY_DEFAULT, show_dialog, pending, nullptr);
  FileDialogAnswer result = answer.get();
  // Cleared only after the answer, so a request made while the dialog is up is refused.
  dialog_open = false;
  return result;
}

}  // namespace vocanta::shell
