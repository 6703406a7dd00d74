// The update plug-in: its settings, its four commands ("check", "download",
// "install", "download_and_install") and its member of the page API.
#pragma once

#include "shell/plugin.h"
#include "updater/installation.h"
#include "updater/update.h"

#include <filesystem>
#include <functional>
#include <string>

namespace vocanta::updater {

struct Options {
  // Defaults: this build's version, "linux", the running processor, and
  // the running program's own path.
  std::string current_version;
  std::string target = "linux";
  std::string arch;
  std::function<std::filesystem::path()> executable;
  Limits limits;
  SwapOps swap;
};

shell::Plugin make_plugin(Options options = {});

}  // namespace vocanta::updater
