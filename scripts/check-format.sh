#!/usr/bin/env bash
# Checks that every tracked C++ file is formatted as .clang-format says, and shows the
# difference for each one that is not. With --fix it formats them instead.
#
# The tree was formatted once as a whole (that commit is listed in .git-blame-ignore-revs),
# so every change is checked in full and a file touched by a change needs no separate rule.
set -euo pipefail
cd "$(dirname "$0")/.."

format=clang-format-14
command -v "$format" >/dev/null || { echo "check-format: $format is not installed (scripts/install-deps.sh installs it)"; exit 1; }

mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  "$format" -i "${files[@]}"
  exit 0
fi

# Every violation is reported as "FILE:LINE:COLUMN: error: ..."; the files run in batches.
mapfile -t bad < <(printf '%s\0' "${files[@]}" |
  xargs -0 -n 40 -P "$(nproc)" "$format" --dry-run --Werror 2>&1 |
  sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*clang-format-violations.*/\1/p' | sort -u)
if [ ${#bad[@]} -eq 0 ]; then
  echo "check-format: ${#files[@]} files formatted as .clang-format says"
  exit 0
fi
for file in "${bad[@]:0:10}"; do # the first ten are enough to see what is wrong
  diff -u "$file" <("$format" "$file") | head -n 40 || true
done
echo "check-format: ${#bad[@]} file(s) not formatted as .clang-format says: ${bad[*]}"
echo "check-format: run 'bash scripts/check-format.sh --fix' and commit the result"
exit 1
