#!/usr/bin/env bash
# Installs what is needed, checks the formatting, builds under AddressSanitizer and
# UndefinedBehaviorSanitizer with warnings as errors, compiles the benchmarks, fuzzes every
# target from its corpus and runs every test suite. It closes with the failed tests and why.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
# Sanitizer reports name functions and lines, also for the clang-built fuzz targets.
for symbolizer in llvm-symbolizer llvm-symbolizer-14; do
  if command -v "$symbolizer" >/dev/null; then
    export ASAN_SYMBOLIZER_PATH
    ASAN_SYMBOLIZER_PATH=$(command -v "$symbolizer")
    break
  fi
done

bash scripts/check-format.sh

cmake --preset ci
cmake --build --preset ci -j "$jobs"

# The naming rule of .clang-tidy, over the sources the build above compiled.
bash scripts/check-tidy.sh

# The benchmarks are compiled with release flags so that they cannot rot; they are run by
# hand (README), never here.
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$jobs"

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
      # The report from its first line (the stack included), then the input that caused it.
      first=$(grep -n -m 1 -E '==[0-9]+==|^ERROR: libFuzzer|runtime error:|^==[0-9]+== ERROR' "$log" | cut -d: -f1 || true)
      if [ -n "$first" ]; then
        tail -n "+$first" "$log" | head -n 200
      else
        tail -n 60 "$log"
      fi
      input=$(grep -o -E 'Test unit written to [^ ]+' "$log" | tail -n 1 | sed 's/Test unit written to //' || true)
      echo "fuzzer $base failed; the input that made it fail: ${input:-(none written)}"
      [ -n "$input" ] && [ -f "$input" ] && { echo "its first bytes:"; head -c 512 "$input" | od -A d -c | head -n 20; }
      exit 1
    fi
    echo "fuzzer $base: ${seconds} s, $(grep -o 'cov: [0-9]*' "$log" | tail -n 1), no crash"
  done
fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
rm -f build/ci/Testing/Temporary/LastTestsFailed.log # a passing run does not rewrite it
ctest --preset ci -j "$jobs" --output-on-failure || status=$?
if [ "$status" -ne 0 ]; then
  python3 scripts/ctest_failures.py build/ci
fi
exit "$status"
