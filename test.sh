#!/usr/bin/env bash
# Installs what is missing, builds the test build and runs every test layer:
# C++ unit tests (ctest), content checks, page tests in Chromium, and the
# program end to end under Xvfb. Each page and end-to-end test file starts the
# servers and displays it needs itself.
set -euo pipefail
cd "$(dirname "$0")"
dev/deps.sh
source dev/env.sh
dev/build.sh build/test -DVOCANTA_AUTOMATION=ON
export VOCANTA_BUILD="$PWD/build/test"

ctest --test-dir build/test --output-on-failure -j"$(nproc)"
node --test --test-concurrency=1 tests/content/ tests/page/ tests/e2e/
