# Checks of an installed bundle against the build's, sourced by the install tests.
# Each prints what is wrong and returns 1.

# Whether the file $1 is an ELF object.
is_elf() {
  [ -f "$1" ] && [ ! -L "$1" ] && [ "$(head -c 4 "$1" | od -An -tx1 | tr -d ' \n')" = "7f454c46" ]
}

# Every ELF file among the paths on standard input searches libraries only inside the
# installed bundle $1: each RUNPATH or RPATH entry is relative to the file ($ORIGIN) and
# stays in the bundle once resolved. A path of the build tree, or any other absolute one,
# would let whoever can create that folder run code in the program.
search_paths_stay_in() {
  local bundle=$1 file entry resolved bad=0 elves=0
  bundle=$(realpath -m "$bundle")
  while IFS= read -r file; do
    is_elf "$file" || continue
    elves=$((elves + 1))
    while IFS= read -r entry; do
      [ -n "$entry" ] || continue
      case $entry in
        '$ORIGIN'* | '${ORIGIN}'*)
          local rest=${entry#'$ORIGIN'}
          rest=${rest#'${ORIGIN}'}
          resolved=$(realpath -m "$(dirname "$file")/$rest")
          case $resolved/ in
            "$bundle"/*) ;;
            *) echo "$file: search path $entry leaves the bundle ($resolved)"; bad=1 ;;
          esac ;;
        *) echo "$file: search path $entry is not relative to the file"; bad=1 ;;
      esac
    done < <(readelf -d "$file" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\2/p' | tr ':' '\n')
  done
  [ "$elves" -gt 0 ] || { echo "no program or library among the installed files"; return 1; }
  return $bad
}

# Every file of the build's bundle $1 lies at the same place in the installed bundle $2,
# a program or library as one.
bundle_installed() {
  local built=$1 installed=$2 file relative bad=0
  while IFS= read -r -d '' file; do
    relative=${file#"$built"/}
    if is_elf "$file"; then
      is_elf "$installed/$relative" || { echo "$relative of the build's bundle is not installed"; bad=1; }
    else
      [ -f "$installed/$relative" ] || { echo "$relative of the build's bundle is not installed"; bad=1; }
    fi
  done < <(find "$built" -type f -print0)
  return $bad
}
