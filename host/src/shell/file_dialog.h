// The system's file dialog, asked from a command thread. GTK's native file
// chooser is used, so the desktop's portal shows the dialog where there is
// one; the main window is its parent and stays blocked while it is open.
#pragma once

#include "shell/windows.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vocanta::shell {

struct FileDialogRequest {
  enum class Kind { save, open };
  Kind kind;
  std::string title;
  std::string suggested_name;  // save only
};

// The chosen file, nullopt when the learner cancelled, or why no dialog
// could be shown ("dialog: ...").
using FileDialogAnswer = std::expected<std::optional<std::filesystem::path>, std::string>;

// Test builds answer the dialog with this instead of showing it.
using FileDialogAnswerer = std::function<FileDialogAnswer(const FileDialogRequest&)>;

// Any thread but the main one: shows the dialog on the main loop over the
// window `parent` and waits for the learner's answer. One dialog at a time;
// a second request while one is open is refused.
FileDialogAnswer ask_for_file(const std::shared_ptr<WindowRegistry>& windows,
                              const std::string& parent, FileDialogRequest request);

}  // namespace vocanta::shell
