// Vocanta's fixed configuration and the generated context built from it.
#pragma once

#include "shell/shell.h"

#include <expected>
#include <span>
#include <string>

namespace vocanta::app {

shell::AppConfig app_config();

// The configuration together with the content it serves. Fails when the
// content lacks a window's page, which would leave the window blank.
std::expected<shell::Context, std::string> make_context(std::span<const bundle::Asset> assets);

}  // namespace vocanta::app
