#!/bin/bash
# The per-user install: `cmake --install` of a build tree into the .local folder of a fresh
# private home, as the README has it, then checked as the desktop sees it.
#  - every file of the build's bundle is installed; each program and library searches
#    libraries only inside the installed bundle (readelf), none in the build tree;
#  - the shared libraries carry no execute bit;
#  - right after the install, gio answers the program for each URL scheme of its desktop
#    entry: the install left the applications folder's cache current.
# Usage: user_install_test.sh <build folder>. Exit 77 (skipped) without the built program
# or the tools.
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(dirname "$(realpath "$0")")
skip() { echo "skipped: $*"; exit 77; }
for tool in cmake gio readelf update-desktop-database; do
  command -v "$tool" > /dev/null || skip "$tool is not installed"
done
[ -x "$build/Velmor/Velmor" ] || skip "the program is not built in $build"
source "$here/installed_bundle.sh"

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

echo "== cmake --install into $home/.local"
env -i PATH="$PATH" HOME="$home" cmake --install "$build" --prefix "$home/.local" > "$home/install.log" 2>&1 ||
  { cat "$home/install.log"; fail "cmake --install"; }
bundle="$home/.local/lib/velmor/Velmor"

echo "== the installed programs and libraries"
bundle_installed "$build/Velmor" "$bundle" || fail "the build's bundle is not all installed"
find "$home/.local" -type f | search_paths_stay_in "$bundle" || fail "an installed file searches libraries outside the bundle"
executable_libraries=$(find "$bundle/lib" -name '*.so*' -type f -perm /111)
[ -z "$executable_libraries" ] || fail "shared libraries with an execute bit: $executable_libraries"

echo "== the URL schemes, as gio sees them"
entry="$home/.local/share/applications/org.velmor.Velmor.desktop"
schemes=$(sed -n 's/^MimeType=//p' "$entry" | tr ';' '\n' | sed -n 's|^x-scheme-handler/||p')
[ -n "$schemes" ] || fail "$entry declares no URL scheme"
# The system's applications stay out of sight: the answer comes from the user's folder.
mkdir -p "$home/no-data" "$home/no-config"
for scheme in $schemes; do
  answer=$(env -i PATH="$PATH" HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
             XDG_DATA_DIRS="$home/no-data" XDG_CONFIG_DIRS="$home/no-config" GIO_USE_VFS=local \
             gio mime "x-scheme-handler/$scheme" | sed -n '1s/^Default application for .*: //p')
  [ "$answer" = "org.velmor.Velmor.desktop" ] || fail "gio answers '$answer' for $scheme: after the install"
done
echo "the per-user install is self-contained and its URL schemes are known at once"
