#include "app/script_engine.h"

#include <glib.h>

namespace vocanta::app {

// The page is a small interface whose scripts run in short bursts: the
// interpreter and the baseline compiler serve it as fast (start and answer
// times unchanged), while the optimizing compilers, which take over code that
// has run often, keep their code and working memory for good. Without them
// the web process holds 3 MB less after the start and grows 3 to 4 MB less
// over a day's 300 answers (docs/performance.md, "Script compilers"). A value
// already in the environment stays, for whoever measures the engine.
void limit_script_compilers() { g_setenv("JSC_useDFGJIT", "0", FALSE); }

}  // namespace vocanta::app
