#!/usr/bin/env bash
# Builds the libFuzzer targets with Debian's clang and runs each for a
# bounded time over its committed seed corpus (host/tests/fuzz/corpus/).
# Usage: dev/fuzz.sh [SECONDS_PER_TARGET]   (default 30)
# New inputs the fuzzer finds go to build/fuzz/corpus/, crashes to
# build/fuzz/crashes/; a crash fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
dir=build/fuzz
targets=(request_path_fuzzer bridge_call_fuzzer)

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOCANTA_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 >/dev/null
cmake --build "$dir" -j"$(nproc)" --target "${targets[@]}"

mkdir -p "$dir/crashes"
for target in "${targets[@]}"; do
  corpus=${target%_fuzzer}
  mkdir -p "$dir/corpus/$corpus"
  echo "== $target, $seconds s"
  log=$dir/$target.log
  status=0
  "$dir/host/tests/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$dir/crashes/$target-" \
    "$dir/corpus/$corpus" "host/tests/fuzz/corpus/$corpus" >"$log" 2>&1 || status=$?
  grep -E '^(INFO: seed corpus|Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
  if ((status != 0)); then
    tail -n 40 "$log"
    echo "$target failed; the input is in $dir/crashes/" >&2
    exit 1
  fi
done
