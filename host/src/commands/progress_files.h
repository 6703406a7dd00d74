// Progress files: the file a learner exports to carry progress to another
// computer, and the one picked to bring it back. Unlike the data files they
// live wherever the learner chose in the system's file dialog; the page
// never names a path, it only hands over or receives the content.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vocanta::commands {

// What the host asks the learner through the system's file dialog.
struct FileQuestion {
  enum class Kind { save, open };
  Kind kind;
  std::string title;           // the page's translated title
  std::string suggested_name;  // save only: the name the dialog proposes
};

// The chosen file, nullopt when the learner cancelled, or the error text
// ("dialog: ...") when no dialog could be shown.
using FileAnswer = std::expected<std::optional<std::filesystem::path>, std::string>;

// Replaces `target`'s whole content atomically, keeping the permission bits
// of a file it replaces. Fails with "write: " and the system's message.
std::expected<void, std::string> write_progress_file(const std::filesystem::path& target,
                                                     std::string_view contents);

// What a picked file holds for the page: {"size": bytes, "text": content},
// with "text" null when the file is larger than the data files may grow
// (max_data_file) or is not UTF-8, so that the page can say which. Only
// a file that cannot be read at all fails, with "read: " and the reason.
std::expected<nlohmann::json, std::string> read_progress_file(const std::filesystem::path& file);

}  // namespace vocanta::commands
