#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the benchmarks need.
# Idempotent and non-interactive. Daemon packages (slapd, avahi-daemon, polkitd) are installed
# without starting their system services: tests start private instances.
set -euo pipefail

packages=(
  cmake ninja-build pkg-config ccache g++ clang libclang-rt-14-dev clang-format-14 clang-tidy-14 llvm-14
  qt6-base-dev libqt6opengl6-dev qt6-tools-dev qt6-declarative-dev qt6-multimedia-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  libssl-dev libldap-dev slapd ldap-utils libavahi-client-dev avahi-daemon avahi-utils
  libsecret-1-dev gnome-keyring python3-dbusmock dbus xvfb xauth xdotool fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev libphonenumber-dev iproute2 libxcb1-dev curl python3
  libglib2.0-bin xdg-utils polkitd openbox desktop-file-utils trayer x11-utils dpkg-dev file binutils lintian
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# As root the commands run as they are; otherwise through sudo, keeping the environment.
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo -E)

# A policy-rc.d that refuses every start keeps the daemons' services stopped; one the
# machine already had stays as it is. VELMOR_POLICY_RC_D moves it for the script's test.
policy=${VELMOR_POLICY_RC_D:-/usr/sbin/policy-rc.d}
made_policy=0
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | "${as_root[@]}" tee "$policy" >/dev/null
  "${as_root[@]}" chmod +x "$policy"
  made_policy=1
fi
cleanup() { [ "$made_policy" -eq 1 ] && "${as_root[@]}" rm -f "$policy"; return 0; }
trap cleanup EXIT

export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q -o DPkg::Lock::Timeout=600
"${as_root[@]}" apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}"
