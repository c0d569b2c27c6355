#!/usr/bin/env bash
# Runs scripts/install-deps.sh against stub apt-get, dpkg-query, sudo and id programs put
# first in PATH, as root and as a user, and checks what it would run. Nothing is installed
# and nothing outside a temporary folder is touched (VELMOR_POLICY_RC_D moves the
# policy-rc.d file there).
#   install_deps_test.sh <path of install-deps.sh>
set -uo pipefail

script=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL [$case_name]: $*"
  failures=$((failures + 1))
}

# ---- The stubs. Each appends what it was asked to do to $STUB_LOG.
stubs="$work/bin"
mkdir -p "$stubs"
cat >"$stubs/id" <<'EOF'
#!/bin/sh
[ "$1" = "-u" ] && { echo "$STUB_UID"; exit 0; }
exec /usr/bin/id "$@"
EOF
# Every package is installed except those named in $STUB_MISSING.
cat >"$stubs/dpkg-query" <<'EOF'
#!/bin/sh
package=$(eval echo "\${$#}")
for missing in $STUB_MISSING; do
  [ "$missing" = "$package" ] && { echo "dpkg-query: no packages found matching $package" >&2; exit 1; }
done
printf 'install ok installed'
EOF
# Records the call, whether it came through sudo, the frontend it was given and whether
# the policy-rc.d file was in place and refused service starts.
cat >"$stubs/apt-get" <<'EOF'
#!/bin/sh
policy=absent
[ -x "$VELMOR_POLICY_RC_D" ] && { "$VELMOR_POLICY_RC_D"; [ $? -eq 101 ] && policy=refuses; }
echo "apt-get $* |sudo=${STUB_VIA_SUDO:-no} frontend=${DEBIAN_FRONTEND:-unset} policy=$policy" >>"$STUB_LOG"
EOF
# Only "sudo -E command ..." is expected; the command runs as the caller, marked.
cat >"$stubs/sudo" <<'EOF'
#!/bin/sh
echo "sudo $*" >>"$STUB_LOG"
[ "$1" = "-E" ] || { echo "sudo stub: expected -E first" >&2; exit 2; }
shift
export STUB_VIA_SUDO=yes
exec "$@"
EOF
chmod +x "$stubs"/*

# Runs the script as uid $1 with the packages $2 missing; a policy-rc.d exists beforehand
# when $3 is "existing". Sets $status, $log (every recorded call) and $policy.
run() {
  local uid=$1 missing=$2 existing=${3:-}
  local dir="$work/$case_name"
  mkdir -p "$dir"
  policy="$dir/policy-rc.d"
  if [ "$existing" = existing ]; then
    printf '#!/bin/sh\nexit 0\n' >"$policy"
    chmod +x "$policy"
  fi
  : >"$dir/log"
  env PATH="$stubs:$PATH" STUB_UID="$uid" STUB_MISSING="$missing" STUB_LOG="$dir/log" \
    VELMOR_POLICY_RC_D="$policy" bash "$script" >"$dir/out" 2>&1
  status=$?
  log=$(cat "$dir/log")
  output=$(cat "$dir/out")
}

expect_success() {
  [ "$status" -eq 0 ] || fail "exit status $status: $output"
}

expect_log() {
  [ "$log" = "$1" ] || fail "calls were:
$log
expected:
$1"
}

update="apt-get update -q -o DPkg::Lock::Timeout=600"
install="apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=600"

case_name="root, two packages missing"
run 0 "clang libgtest-dev"
expect_success
expect_log "$update |sudo=no frontend=noninteractive policy=refuses
$install clang libgtest-dev |sudo=no frontend=noninteractive policy=refuses"
[ ! -e "$policy" ] || fail "the policy-rc.d the script made is left behind"

case_name="user, two packages missing"
run 1000 "clang libgtest-dev"
expect_success
expect_log "sudo -E tee $policy
sudo -E chmod +x $policy
sudo -E $update
$update |sudo=yes frontend=noninteractive policy=refuses
sudo -E $install clang libgtest-dev
$install clang libgtest-dev |sudo=yes frontend=noninteractive policy=refuses
sudo -E rm -f $policy"
[ ! -e "$policy" ] || fail "the policy-rc.d the script made is left behind"

for uid in 0 1000; do
  case_name="uid $uid, every package present"
  run "$uid" ""
  expect_success
  expect_log ""
  [ ! -e "$policy" ] || fail "a policy-rc.d was made although nothing is installed"
done

case_name="root, the machine has its own policy-rc.d"
run 0 "cmake" existing
expect_success
expect_log "$update |sudo=no frontend=noninteractive policy=absent
$install cmake |sudo=no frontend=noninteractive policy=absent"
[ "$(cat "$policy" 2>/dev/null)" = "$(printf '#!/bin/sh\nexit 0')" ] || fail "the machine's policy-rc.d was changed or removed"

case_name="user, the machine has its own policy-rc.d"
run 1000 "cmake" existing
expect_success
expect_log "sudo -E $update
$update |sudo=yes frontend=noninteractive policy=absent
sudo -E $install cmake
$install cmake |sudo=yes frontend=noninteractive policy=absent"
[ -e "$policy" ] || fail "the machine's policy-rc.d was removed"

# A failing install fails the script, and the policy-rc.d it made still goes.
case_name="root, apt-get fails"
cat >"$stubs/apt-get-failing" <<'EOF'
#!/bin/sh
echo "apt-get $*" >>"$STUB_LOG"
exit 100
EOF
chmod +x "$stubs/apt-get-failing"
mv "$stubs/apt-get" "$stubs/apt-get-recording"
mv "$stubs/apt-get-failing" "$stubs/apt-get"
run 0 "cmake"
[ "$status" -ne 0 ] || fail "the script succeeded although apt-get failed"
[ ! -e "$policy" ] || fail "the policy-rc.d the script made is left behind after a failure"
mv "$stubs/apt-get" "$stubs/apt-get-failing"
mv "$stubs/apt-get-recording" "$stubs/apt-get"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "install-deps.sh: every case passed"
