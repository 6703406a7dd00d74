// Test builds: besides the shipped options, "--automation" lets
// WebKitWebDriver drive the window, "--no-sandbox-check" leaves out the
// sandbox check (for the start benchmark), "--start-limit" shortens the
// time a start may take to show its page, and "--answer-file-dialogs=FILE"
// answers every file dialog with the path written in FILE at that moment (an
// empty or missing FILE cancels it) and appends what was asked to FILE.asked
// as one JSON line, since nothing can click in a dialog of the system.
#include "app/command_line.h"
#include "app/start.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <string>

namespace {

vocanta::shell::FileDialogAnswerer answer_from(std::string file) {
  return [file](const vocanta::shell::FileDialogRequest& request) -> vocanta::shell::FileDialogAnswer {
    const bool save = request.kind == vocanta::shell::FileDialogRequest::Kind::save;
    std::ofstream(file + ".asked", std::ios::app)
        << nlohmann::json{{"kind", save ? "save" : "open"},
                          {"title", request.title},
                          {"suggested_name", request.suggested_name}}
               .dump()
        << "\n";
    std::ifstream in(file);
    std::string path{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    if (path.empty()) return std::optional<std::filesystem::path>();
    return std::optional<std::filesystem::path>(path);
  };
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vocanta::app;
  CommandLine line = read_command_line(argc, argv, BuildKind::test);
  if (const auto status = answer(line, BuildKind::test)) return *status;
  if (!line.file_dialog_answers.empty()) {
    line.options.answer_file_dialogs = answer_from(line.file_dialog_answers);
  }
  return start(line.options);
}
