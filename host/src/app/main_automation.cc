// Test builds only: "--automation" lets WebKitWebDriver drive the window;
// "--no-sandbox-check" leaves out the sandbox check, for the start benchmark;
// "--answer-file-dialogs=FILE" answers every file dialog with the path
// written in FILE at that moment (an empty or missing FILE cancels it), and
// appends what was asked to FILE.asked as one JSON line, since nothing can
// click in a dialog of the system.
#include "app/start.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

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
  vocanta::app::StartOptions options;
  constexpr std::string_view answers = "--answer-file-dialogs=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg == "--automation") options.automation = true;
    if (arg == "--no-sandbox-check") options.check_sandbox = false;
    if (arg.starts_with(answers)) options.answer_file_dialogs = answer_from(std::string(arg.substr(answers.size())));
  }
  return vocanta::app::start(options);
}
