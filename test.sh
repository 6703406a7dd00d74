#!/usr/bin/env bash
# Installs what is missing, builds the test build and runs every test layer:
# C++ unit tests (ctest), page rules under Node, content checks, page tests in
# Chromium, and the program end to end under Xvfb. Each page and end-to-end
# test file starts the servers and displays it needs itself. The time each
# layer took is printed at the end, so a slow layer shows in CI's log.
set -euo pipefail
cd "$(dirname "$0")"

timings=()
layer() {
  local name=$1; shift
  local start=$SECONDS
  "$@"
  timings+=("$(printf '%-16s %4d s' "$name" $((SECONDS - start)))")
}
report() {
  printf '\nTime per layer:\n'
  printf '  %s\n' "${timings[@]}"
}
trap report EXIT

layer set-up dev/deps.sh
source dev/env.sh
layer build dev/build.sh build/test -DVOCANTA_AUTOMATION=ON
export VOCANTA_BUILD="$PWD/build/test"

# A stuck test file fails with its name instead of holding the run; the
# limits are generous for a loaded 2-core machine.
node_tests() { node --test --test-concurrency=1 --test-timeout="$1" "${@:2}"; }

layer c++ ctest --test-dir build/test --output-on-failure -j"$(nproc)" --timeout 300
layer node-unit node_tests 120000 tests/unit/ tests/content/
layer page node_tests 600000 tests/page/
layer end-to-end node_tests 900000 tests/e2e/
