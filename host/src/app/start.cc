#include "app/start.h"

#include "app/vocanta_config.h"
#include "app/named_thread.h"
#include "app/script_engine.h"
#include "shell/start_marks.h"
#include "updater/plugin.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

namespace vocanta::app {
namespace {

constexpr std::size_t context_stack_size = 8 * 1024 * 1024;
constexpr int start_failure = 101;

int fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return start_failure;
}

}  // namespace

int start(const StartOptions& options) {
  // Before the sandbox check's thread, and before the engine reads it.
  limit_script_compilers();
  shell::Builder builder;
  // First of all, so that the check runs while the rest of the start does.
  if (options.check_sandbox && shell::web_process_uses_bubblewrap()) {
    builder.check_sandbox(shell::SandboxProbe::start());
  }
  builder.add_plugin(updater::make_plugin());
  builder.set_command_handler(host_commands());
  // The data files keep the page's order, and the program's end waits for
  // them; the other commands may take long and must not hold them up.
  builder.keep_in_order({"read_data_file", "write_data_file"});
  builder.open_outside_with("open_url");
  if (options.automation) builder.allow_automation();
  if (options.answer_file_dialogs) builder.answer_file_dialogs(options.answer_file_dialogs);
  builder.give_up_start_after(options.start_limit);
  builder.on_fatal_start_error([](const std::string& error) {
    fail("an error occurred while running the application: " + error);
    std::fflush(stderr);
    std::_Exit(start_failure);
  });

  std::optional<std::expected<shell::Context, std::string>> made;
  auto thread = run_on_named_thread("generated-ctx", context_stack_size, [&made] {
    try {
      made = make_context(bundle::embedded_assets());
    } catch (const std::exception& failure) {
      made = std::unexpected(std::string(failure.what()));
    }
  });
  if (!thread) return fail("unable to create thread with 8MiB stack: " + thread.error());
  if (!*made) {
    return fail("the generated context failed during its creation: " + made->error());
  }
  shell::start_mark("context-made");
  if (auto ran = builder.run(**made); !ran) {
    return fail("an error occurred while running the application: " + ran.error());
  }
  return 0;
}

}  // namespace vocanta::app
