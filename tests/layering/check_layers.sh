#!/usr/bin/env bash
# Fails on an include that reaches upward or sideways across the layers:
#   platform/core <- platform/ui, platform/system
#   platform/core <- foundation <- QKTelephony <- QKTelephony/ui <- app/*
#   app/<subsystem> <- app/<subsystem>/ui
# Each folder may include its own headers and those of the layers below it, by their
# include names ("core/...", "QKTelephony/...", "connections/..."); no library includes
# by a relative path that leaves its folder ("../").
#   check_layers.sh <source folder>            checks the tree
#   check_layers.sh --self-test <source folder> also shows that a planted upward include fails
set -uo pipefail

self_test=0
if [ "${1:-}" = "--self-test" ]; then
  self_test=1
  shift
fi
source_dir=$(realpath "$1")

# folder -> the include names it may use (app folders may use every name).
declare -A allowed=(
  [platform/core]="core"
  [platform/system]="core system"
  [platform/ui]="core ui"
  [foundation]="core system foundation"
  [QKTelephony]="core system foundation QKTelephony"
  [QKTelephony/ui]="core system ui foundation QKTelephony QKTelephony/ui"
)

# Checks the tree below $1; prints each violation; returns 1 when there is one.
check() {
  local root=$1 found=0
  local app_names
  app_names=$(find "$root/app" -mindepth 1 -maxdepth 1 -type d -printf '%f ' 2>/dev/null)
  # An application subsystem's windows (app/<name>/ui) lie above its widget-free model.
  local app_ui_names
  app_ui_names=$(find "$root/app" -mindepth 2 -maxdepth 2 -type d -name ui -printf '%h\n' 2>/dev/null | sed 's|.*/||; s|$|/ui|' | tr '\n' ' ')
  local names="core system ui foundation QKTelephony QKTelephony/ui $app_names $app_ui_names"
  local -A rules
  for folder in "${!allowed[@]}"; do
    rules[$folder]=${allowed[$folder]}
  done
  for name in $app_names; do
    rules[app/$name]=$(tr ' ' '\n' <<<"$names" | grep -vx "$name/ui" | tr '\n' ' ')
  done
  for name in $app_ui_names; do
    rules[app/$name]=$names
  done
  for folder in "${!rules[@]}"; do
    [ -d "$root/$folder" ] || continue
    local may=${rules[$folder]}
    # The folder's own files; a subfolder with a rule of its own is checked on its own.
    while IFS= read -r file; do
      local relative=${file#"$root/"}
      local sub=${relative%/*}
      [ "$sub" != "$folder" ] && [ -n "${rules[$sub]:-}" ] && continue
      while IFS=: read -r line include; do
        # The longest include name that the path starts with ("QKTelephony/ui" before "QKTelephony").
        local matched=""
        for candidate in $names; do
          case "$include" in
            "$candidate"/*) [ ${#candidate} -gt ${#matched} ] && matched=$candidate ;;
          esac
        done
        if [[ "$include" == ../* || "$include" == */../* ]]; then
          echo "$relative:$line: \"$include\" leaves its folder by a relative path"
          found=1
        elif [ -n "$matched" ] && [[ " $may " != *" $matched "* ]]; then
          echo "$relative:$line: \"$include\" reaches $matched, which $folder may not use (it may use: $may)"
          found=1
        fi
      done < <(grep -noE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' "$file" | sed -E 's/^([0-9]+):.*"([^"]+)"$/\1:\2/')
    done < <(find "$root/$folder" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
  done
  return $found
}

status=0
check "$source_dir" || status=1

if [ "$self_test" -eq 1 ]; then
  # A copy of the tree with one upward include planted in the core must fail.
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  for folder in platform foundation QKTelephony app; do
    cp -r "$source_dir/$folder" "$scratch/"
  done
  printf '#include "foundation/QKLog.h"\n' >>"$scratch/platform/core/value.cpp"
  printf '#include "QKTelephony/ui/QKAdvancedConfigurationPanelController.h"\n' >>"$scratch/QKTelephony/QKTelephonyConnection.cpp"
  printf '#include "connections/QKConnectionManager.h"\n' >>"$scratch/foundation/QKLog.cpp"
  planted=$(check "$scratch")
  if [ "$(grep -c . <<<"$planted")" -ne 3 ]; then
    echo "self-test: the three planted upward includes were not all found:"
    echo "$planted"
    status=1
  fi
fi

[ "$status" -eq 0 ] && echo "layers: every include points downward"
exit "$status"
