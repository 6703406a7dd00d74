#!/usr/bin/env bash
# Builds the C++ unit tests with AddressSanitizer and UndefinedBehaviorSanitizer
# (build/asan) and runs them; any report fails the run. The torture runs a
# smaller number of kills here than under ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build/asan
tests=(bundle_test commands_test shell_test)

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DVOCANTA_SANITIZE=ON >/dev/null
cmake --build "$dir" -j"$(nproc)" --target "${tests[@]}" data_file_torture

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for test in "${tests[@]}"; do
  echo "== $test"
  "$dir/host/tests/$test" --gtest_brief=1
done
echo "== data_file_torture"
"$dir/host/tests/data_file_torture" 30
