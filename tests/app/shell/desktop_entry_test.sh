#!/bin/bash
# The installed desktop entry is the default handler of the dialling URL schemes in a
# private prefix and private XDG folders, and passes the URL to the program.
# Usage: desktop_entry_test.sh <build folder>. Exit 77 (skipped) without xdg-mime.
set -euo pipefail
build=$1
if ! command -v xdg-mime > /dev/null; then
  echo "xdg-mime is not installed (xdg-utils): skipped"
  exit 77
fi
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
cmake --install "$build" --prefix "$root/prefix" > /dev/null
entry="$root/prefix/share/applications/org.velmor.Velmor.desktop"
grep -qx "Exec=$root/prefix/lib/velmor/Velmor/Velmor %u" "$entry"
for scheme in call callto tel velmor; do
  handler=$(env -i HOME="$root" PATH="$PATH" XDG_DATA_HOME="$root/prefix/share" XDG_DATA_DIRS="$root/none" \
    XDG_CONFIG_HOME="$root/config" XDG_CONFIG_DIRS="$root/none" xdg-mime query default "x-scheme-handler/$scheme")
  if [ "$handler" != "org.velmor.Velmor.desktop" ]; then
    echo "x-scheme-handler/$scheme: '$handler', not org.velmor.Velmor.desktop"
    exit 1
  fi
done
# Chosen in mimeapps.list over another handler, the entry is taken: xdg-mime reads the
# program from Exec's first word, so the path stands there bare.
mkdir -p "$root/config" "$root/prefix/share/applications"
printf '[Desktop Entry]\nType=Application\nName=Other\nExec=true %%u\nMimeType=x-scheme-handler/tel;\n' \
  > "$root/prefix/share/applications/other.desktop"
printf '[Default Applications]\nx-scheme-handler/tel=org.velmor.Velmor.desktop;\n' > "$root/config/mimeapps.list"
handler=$(env -i HOME="$root" PATH="$PATH" XDG_DATA_HOME="$root/prefix/share" XDG_DATA_DIRS="$root/none" \
  XDG_CONFIG_HOME="$root/config" XDG_CONFIG_DIRS="$root/none" xdg-mime query default "x-scheme-handler/tel")
if [ "$handler" != "org.velmor.Velmor.desktop" ]; then
  echo "chosen in mimeapps.list, x-scheme-handler/tel: '$handler', not org.velmor.Velmor.desktop"
  exit 1
fi
# The bus starts the program for a call: its service file names the program.
grep -qxF "Exec=$root/prefix/lib/velmor/Velmor/Velmor" "$root/prefix/share/dbus-1/services/org.velmor.Velmor.service"
if command -v desktop-file-validate > /dev/null; then
  desktop-file-validate "$entry"
fi
# A prefix that needs quoting gets it, with the desktop entry's escapes and the bus's quotes.
cmake --install "$build" --prefix "$root/a b\$c" > /dev/null
grep -qxF 'Exec="'"$root"'/a b\\$c/lib/velmor/Velmor/Velmor" %u' "$root/a b\$c/share/applications/org.velmor.Velmor.desktop"
grep -qxF "Exec='$root/a b\$c/lib/velmor/Velmor/Velmor'" "$root/a b\$c/share/dbus-1/services/org.velmor.Velmor.service"
echo "org.velmor.Velmor.desktop handles call, callto, tel and velmor"
