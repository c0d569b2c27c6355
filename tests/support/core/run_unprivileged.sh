#!/usr/bin/env bash
# Runs a GoogleTest program as a user whom file permissions bind: as root (CI runs as
# root), as nobody:nogroup without supplementary groups or capabilities; as anyone else,
# as the caller. Fails when a selected test is skipped or none ran, so cases that skip as
# root cannot pass unseen here.
#   run_unprivileged.sh <library folder> <test program> [program arguments...]
#
# The user gets a scratch folder of its own for TMPDIR (the suites' main makes its private
# HOME there). Where the build tree is out of the user's reach (a clone in root's home),
# the program and the library folder are copied into the scratch folder and run from there.
set -euo pipefail

libraries=$(realpath "$1")
program=$(realpath "$2")
shift 2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
runner=()
if [ "$(id -u)" -eq 0 ]; then
  runner=(setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all --bounding-set=-all)
  chown nobody:nogroup "$scratch"
fi
chmod 0700 "$scratch"
mkdir "$scratch/tmp"
[ ${#runner[@]} -eq 0 ] || chown nobody:nogroup "$scratch/tmp"
cd "$scratch"

if ! env TMPDIR="$scratch/tmp" ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "${runner[@]}" \
     "$program" --gtest_list_tests >/dev/null 2>&1; then
  mkdir "$scratch/copy"
  cp -L "$program" "$scratch/copy/"
  cp -rL "$libraries" "$scratch/copy/lib"
  chmod -R a+rX "$scratch/copy"
  program="$scratch/copy/$(basename "$program")"
  export LD_LIBRARY_PATH="$scratch/copy/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
  echo "run_unprivileged: the build tree is out of the user's reach; running a copy"
fi

status=0
env TMPDIR="$scratch/tmp" HOME="$scratch/tmp" "${runner[@]}" "$program" "$@" >"$scratch/output" 2>&1 || status=$?
cat "$scratch/output"
[ "$status" -eq 0 ] || exit "$status"
if grep -q '^\[  SKIPPED \]' "$scratch/output"; then
  echo "run_unprivileged: tests were skipped although they run as $(${runner[@]+"${runner[@]}"} id -un)"
  exit 1
fi
if ! grep -qE '^\[  PASSED  \] [1-9][0-9]* tests?' "$scratch/output"; then
  echo "run_unprivileged: no test ran"
  exit 1
fi
