#!/usr/bin/env bash
# Installs what is needed, builds under AddressSanitizer and UndefinedBehaviorSanitizer
# with warnings as errors, and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
cmake --preset ci
cmake --build --preset ci -j "$jobs"

# Every libFuzzer target runs from its committed seed corpus (clang, preset "fuzz"), before
# the test suites, so that CTest closes the run. The targets share one time budget, so the
# whole step stays under about two minutes however many there are.
fuzz_budget=100
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs" --target velmor_fuzzers
fuzzers=()
for fuzzer in build/fuzz/fuzz/*_fuzz; do
  [ -x "$fuzzer" ] && fuzzers+=("$fuzzer")
done
if [ ${#fuzzers[@]} -gt 0 ]; then
  seconds=$((fuzz_budget / ${#fuzzers[@]}))
  [ "$seconds" -ge 1 ] || seconds=1
  for fuzzer in "${fuzzers[@]}"; do
    base=$(basename "$fuzzer" _fuzz)
    work="build/fuzz/corpus/$base"
    mkdir -p "$work"
    dict=()
    [ -f "fuzz/$base.dict" ] && dict=(-dict="fuzz/$base.dict")
    log="build/fuzz/$base.log"
    if ! "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -artifact_prefix=build/fuzz/ "${dict[@]}" \
         "$work" "fuzz/corpus/$base" >"$log" 2>&1; then
      tail -n 60 "$log"
      echo "fuzzer $base failed"
      exit 1
    fi
    echo "fuzzer $base: ${seconds} s, $(grep -o 'cov: [0-9]*' "$log" | tail -n 1), no crash"
  done
fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --preset ci -j "$jobs"

