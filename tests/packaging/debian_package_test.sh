#!/bin/bash
# The Debian package on this machine: built by cpack from a build tree, installed with
# apt-get, checked as the desktop sees it, and removed again.
#  - lintian reports no error; the package depends on the libraries its programs link
#    (dpkg-shlibdeps);
#  - every file of the build's bundle is installed; each program and library searches
#    libraries only inside the installed bundle (readelf), none in the build tree;
#  - desktop-file-validate passes on the installed entry; the icons and the bus service lie
#    where the desktop looks;
#  - polkit lists the action of the connection settings' lock (a private system bus and
#    polkitd where the machine runs none);
#  - in a home that had no handler of tel:, gio and xdg-mime answer the program after its
#    first start; in a home whose other dialer is the handler by an added association,
#    both still answer that dialer;
#  - a MakeCall on a session bus where the program does not run starts it (the bus's
#    service file) and is answered.
# Usage: debian_package_test.sh <build folder>. Exit 77 (skipped) when not root or without
# apt-get, cpack or the built program.
set -euo pipefail
build=$(cd "$1" && pwd)
skip() { echo "skipped: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
for tool in apt-get dpkg cpack gio xdg-mime desktop-file-validate pkaction dbus-daemon dbus-run-session gdbus lintian readelf; do
  command -v "$tool" > /dev/null || skip "$tool is not installed"
done
[ -x "$build/Velmor/Velmor" ] || skip "the program is not built in $build"
source "$(dirname "$(realpath "$0")")/installed_bundle.sh"
if dpkg-query -W -f='${Status}' velmor 2> /dev/null | grep -q 'install ok installed'; then
  skip "a velmor package is installed already; it is left alone"
fi

root=$(mktemp -d)
chmod 711 "$root" # polkitd leaves root for its own user and must reach the private bus
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -q -o DPkg::Lock::Timeout=600 velmor > /dev/null 2>&1 || true
  rm -rf "$root"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local seconds=$1; shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}

echo "== building the package"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$root/package" > "$root/cpack.log" 2>&1 || { cat "$root/cpack.log"; fail "cpack"; }
deb=$(ls "$root"/package/velmor_*.deb)
echo "== lintian"
lintian --tag-display-limit 0 "$deb" > "$root/lintian.log" 2>&1 || true
cat "$root/lintian.log"
! grep -q '^E:' "$root/lintian.log" || fail "lintian reports errors"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libqt6core6; do
  tr ',|' '\n\n' <<< "$depends" | sed 's/^ *//; s/[ (].*//' | grep -qx "$library" ||
    fail "the package does not depend on $library: $depends"
done
echo "== installing $(basename "$deb")"
DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=600 "$deb" > "$root/apt.log" 2>&1 ||
  { cat "$root/apt.log"; fail "apt-get install"; }

echo "== the installed files"
bundle=/usr/lib/velmor/Velmor
bundle_installed "$build/Velmor" "$bundle" || fail "the build's bundle is not all installed"
dpkg -L velmor | search_paths_stay_in "$bundle" || fail "an installed file searches libraries outside the bundle"
entry=/usr/share/applications/org.velmor.Velmor.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
grep -qx "Exec=/usr/lib/velmor/Velmor/Velmor %u" "$entry" || fail "Exec of $entry"
for icon in 48x48/apps/org.velmor.Velmor.png 64x64/apps/org.velmor.Velmor.png 128x128/apps/org.velmor.Velmor.png \
            256x256/apps/org.velmor.Velmor.png scalable/apps/org.velmor.Velmor.svg; do
  [ -f "/usr/share/icons/hicolor/$icon" ] || fail "no icon $icon"
done
service=/usr/share/dbus-1/services/org.velmor.Velmor.service
grep -qx "Exec=/usr/lib/velmor/Velmor/Velmor" "$service" || fail "Exec of $service"
grep -q "x-scheme-handler/tel=.*org.velmor.Velmor.desktop" /usr/share/applications/mimeinfo.cache ||
  fail "the desktop database was not refreshed by the package's triggers"

echo "== polkit"
action=org.velmor.Velmor.connection.modify
if ! pkaction --action-id "$action" > /dev/null 2>&1; then
  # No authority on this machine's system bus: a private bus with polkitd on it.
  mkdir -m 755 "$root/system"
  cat > "$root/system.conf" << EOF
<busconfig>
  <type>system</type>
  <listen>unix:path=$root/system/bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default"><allow user="*"/><allow own="*"/><allow send_destination="*"/><allow receive_sender="*"/></policy>
</busconfig>
EOF
  dbus-daemon --config-file="$root/system.conf" --nofork --nopidfile & pids+=($!)
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$root/system/bus_socket"
  wait_for 10 test -S "$root/system/bus_socket" || fail "the private system bus did not start"
  polkitd=$(ls /usr/lib/polkit-1/polkitd /usr/libexec/polkitd 2> /dev/null | head -n 1 || true)
  [ -n "$polkitd" ] || fail "polkitd is not installed"
  "$polkitd" --no-debug > "$root/polkitd.log" 2>&1 & pids+=($!)
fi
wait_for 20 pkaction --action-id "$action" > /dev/null 2>&1 || { cat "$root/polkitd.log" 2> /dev/null; fail "pkaction does not list $action"; }
pkaction --action-id "$action" --verbose | grep -q "implicit active: *auth_admin_keep" || fail "$action is not for administrators"

# Runs the installed program once in the private home $1, until it has filled the handler
# rows (its log says so), then ends it.
first_start() {
  local home=$1
  mkdir -p "$home/run" && chmod 700 "$home/run"
  env -i PATH="$PATH" HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_STATE_HOME="$home/.local/state" XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" \
    XDG_DATA_DIRS=/usr/share XDG_CONFIG_DIRS="$home/no-config" QT_QPA_PLATFORM=offscreen \
    ASAN_OPTIONS=detect_leaks=0 \
    dbus-run-session -- bash -c 'echo $$ > "$HOME/program.pid"; exec /usr/lib/velmor/Velmor/Velmor -TraceURLHandling YES' \
    > "$home/program.out" 2>&1 &
  local session=$!
  pids+=($session)
  wait_for 30 test -s "$home/program.pid" || fail "the program did not start"
  local pid
  pid=$(cat "$home/program.pid")
  pids+=($pid)
  if ! wait_for 120 grep -rqs "telURIHandlersDict" "$home/.local/state" "$home/program.out"; then
    cat "$home/program.out"
    fail "the program did not fill its handler rows"
  fi
  kill "$pid" 2> /dev/null || true
  wait "$session" 2> /dev/null || true
}

# What gio and xdg-mime answer in the private home $1.
answers() {
  local home=$1
  local common=(env -i PATH="$PATH" HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
                XDG_DATA_DIRS=/usr/share XDG_CONFIG_DIRS="$home/no-config" GIO_USE_VFS=local)
  local gio_answer
  gio_answer=$("${common[@]}" gio mime x-scheme-handler/tel | head -n 1 | sed -n 's/^Default application for .*: //p')
  echo "gio=$gio_answer xdg-mime=$("${common[@]}" xdg-mime query default x-scheme-handler/tel)"
}

echo "== a home without a handler of tel:"
home="$root/fresh"
first_start "$home"
got=$(answers "$home")
[ "$got" = "gio=org.velmor.Velmor.desktop xdg-mime=org.velmor.Velmor.desktop" ] || fail "in a home without a handler: $got"

echo "== a home whose other dialer is the handler by an added association"
home="$root/dialer"
mkdir -p "$home/.local/share/applications" "$home/.config"
printf '[Desktop Entry]\nType=Application\nName=Other Dialer\nExec=true %%u\nMimeType=x-scheme-handler/tel;\n' \
  > "$home/.local/share/applications/other-dialer.desktop"
update-desktop-database -q "$home/.local/share/applications"
printf '# Caf\xe9\n[Added Associations]\nx-scheme-handler/tel=other-dialer.desktop;\n' > "$home/.config/mimeapps.list"
cp "$home/.config/mimeapps.list" "$root/list-before"
first_start "$home"
# call: and callto:, which no other application opens, are the program's now; the user's
# lines stay byte for byte and tel: is left to the other dialer.
head -c "$(stat -c %s "$root/list-before")" "$home/.config/mimeapps.list" | cmp -s - "$root/list-before" ||
  { cat "$home/.config/mimeapps.list"; fail "the program changed the user's lines of mimeapps.list"; }
if tail -c "+$(($(stat -c %s "$root/list-before") + 1))" "$home/.config/mimeapps.list" | grep -q "x-scheme-handler/tel="; then
  cat "$home/.config/mimeapps.list"; fail "the program took tel: from the other dialer"
fi
got=$(answers "$home")
[ "$got" = "gio=other-dialer.desktop xdg-mime=other-dialer.desktop" ] || fail "with another dialer: $got"

echo "== a call on the session bus starts the program"
home="$root/bus"
mkdir -p "$home/run" && chmod 700 "$home/run"
env -i PATH="$PATH" HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_STATE_HOME="$home/.local/state" XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" \
  XDG_DATA_DIRS=/usr/share QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
  dbus-run-session -- bash -c '
    gdbus call --session --timeout 120 --dest org.velmor.Velmor --object-path /org/velmor/Velmor \
      --method org.velmor.Velmor.Calls.MakeCall "+49 30 1234" || exit 1
    pid=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.GetConnectionUnixProcessID org.velmor.Velmor | sed -n "s/^(uint32 \([0-9]*\),)\$/\1/p")
    trap "kill $pid" EXIT
    version=$(gdbus call --session --dest org.velmor.Velmor --object-path /org/velmor/Velmor \
      --method org.velmor.Velmor.Calls.GetVersion) || exit 1
    echo "version: $version"' > "$root/bus.log" 2>&1 || { cat "$root/bus.log"; fail "MakeCall did not start the program"; }
cat "$root/bus.log"

echo "the package installs, registers its polkit action, its URL schemes and its bus service"
