// How the web view's script engine runs the page.
#pragma once

namespace vocanta::app {

// Leaves JavaScriptCore's optimizing compilers out of the program and its web
// process, unless the environment already chooses. Call before any thread
// starts: it sets an environment variable, which the web process inherits.
void limit_script_compilers();

}  // namespace vocanta::app
