#!/usr/bin/env bash
# Runs clang-tidy with the project's .clang-tidy (the naming rule for private members) over
# the C++ sources, using the compile commands of a configured build (build/ci unless
# VELMOR_TIDY_BUILD names another). Run it after that build, which makes the generated
# headers the sources include.
#
#   bash scripts/check-tidy.sh          every tracked source of the program and its tests
#   bash scripts/check-tidy.sh BASE     the sources changed since commit BASE, and for each
#                                       changed header the source of the same name
#   bash scripts/check-tidy.sh --fix    applies the suggested renames, every source
#
# A header's findings are reported through any source that includes it.
set -euo pipefail
cd "$(dirname "$0")/.."

tidy=clang-tidy-14
command -v "$tidy" >/dev/null || { echo "check-tidy: $tidy is not installed (scripts/install-deps.sh installs it)"; exit 1; }
build=${VELMOR_TIDY_BUILD:-build/ci}
[ -f "$build/compile_commands.json" ] || { echo "check-tidy: $build/compile_commands.json is missing; configure and build that preset first"; exit 1; }

roots=(app foundation platform QKTelephony tests)
fix=0
base=""
case "${1:-}" in
  --fix) fix=1 ;;
  "") ;;
  *) base=$1 ;;
esac

if [ -n "$base" ]; then
  mapfile -t changed < <(git diff --name-only --diff-filter=ACMR "$base" -- "${roots[@]}")
  files=()
  for file in "${changed[@]}"; do
    case "$file" in
      *.cpp) files+=("$file") ;;
      *.h) [ -f "${file%.h}.cpp" ] && files+=("${file%.h}.cpp") ;;
    esac
  done
  mapfile -t files < <(printf '%s\n' "${files[@]}" | sort -u | sed '/^$/d')
else
  mapfile -t files < <(git ls-files -- "${roots[@]/%//*.cpp}")
fi
# Only what the build compiles has compile commands (fixtures of other builds do not).
mapfile -t files < <(printf '%s\n' "${files[@]}" |
  grep -Fxf <(sed -n "s#^ *\"file\": \"$PWD/\(.*\)\"#\1#p" "$build/compile_commands.json"))
if [ ${#files[@]} -eq 0 ]; then
  echo "check-tidy: no source to check"
  exit 0
fi

# The compiler's own warnings are the build's business (-w): only the checks run here.
args=(-p "$build" --quiet --extra-arg=-w)
if [ "$fix" -eq 1 ]; then
  # run-clang-tidy gathers every source's fixes and applies each once, headers included.
  run-clang-tidy-14 -p "$build" -quiet -extra-arg=-w -fix -j "$(nproc)" "${files[@]/#/$PWD/}" >/dev/null
  echo "check-tidy: renames applied to ${#files[@]} sources and their headers; run clang-format (scripts/check-format.sh --fix)"
  exit 0
fi

out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
printf '%s\0' "${files[@]}" | xargs -0 -n 8 -P "$(nproc)" "$tidy" "${args[@]}" >"$out" 2>&1 || status=$?
# Each finding once, though every source that includes its header reports it.
findings=$(grep -E '^[^ ]+:[0-9]+:[0-9]+: (error|warning): ' "$out" | sort -u || true)
if [ "$status" -eq 0 ] && [ -z "$findings" ]; then
  echo "check-tidy: ${#files[@]} sources as .clang-tidy says"
  exit 0
fi
if [ -n "$findings" ]; then
  echo "$findings" | sed "s#$PWD/$build/include/[^/]*/#(header) #"
  echo "check-tidy: $(echo "$findings" | wc -l) finding(s); 'bash scripts/check-tidy.sh --fix' applies the renames"
else
  tail -n 40 "$out"
  echo "check-tidy: clang-tidy failed"
fi
exit 1
