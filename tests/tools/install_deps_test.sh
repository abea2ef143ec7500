#!/usr/bin/env bash
# tools/install-deps against fake dpkg-query, id, sudo and apt-get on a PATH
# of their own: it installs only what is missing, says so in one line when
# nothing is, and when it can neither be root nor use sudo it stops with the
# apt-get line to run. Nothing real is ever installed.
#
# Usage: install_deps_test.sh SOURCE_DIR
set -uo pipefail
script=$1/tools/install-deps
work=$(mktemp -d /tmp/qxfax-deps-XXXXXX)
trap 'rm -rf "$work"' EXIT
failed=0

# The fakes read MISSING (packages dpkg does not have), UID_IS, and
# SUDO_WORKS; every apt-get and sudo call is logged.
make_fakes() {  # make_fakes DIR WITH_SUDO
  mkdir -p "$1"
  cat >"$1/dpkg-query" <<'FAKE'
#!/bin/bash
package=${!#}
for m in $MISSING; do [ "$m" = "$package" ] && { echo -n "unknown ok not-installed"; exit 0; }; done
echo -n "install ok installed"
FAKE
  cat >"$1/id" <<'FAKE'
#!/bin/bash
echo "$UID_IS"
FAKE
  cat >"$1/apt-get" <<'FAKE'
#!/bin/bash
echo "apt-get $*" >>"$CALLS"
FAKE
  if [ "$2" = yes ]; then
    cat >"$1/sudo" <<'FAKE'
#!/bin/bash
echo "sudo" >>"$CALLS"
[ "$SUDO_WORKS" = yes ] || exit 1
exec "$@"
FAKE
  fi
  ln -s "$(command -v env)" "$1/env"
  chmod +x "$1"/*
}
make_fakes "$work/with-sudo" yes
make_fakes "$work/no-sudo" no
packages_line=$(sed -n '/^packages=(/,/^)/p' "$script" | grep -c '^  [a-z]')

# name | PATH | MISSING | uid | sudo works | exit | lines | output (a glob) | calls
cases=(
  "all there|with-sudo||0|yes|0|1|install-deps: all $packages_line packages are installed|"
  "two missing, root|with-sudo|tmux mandoc|0|yes|0|1|install-deps: installing tmux mandoc|apt-get update -qq,apt-get install -y -qq tmux mandoc"
  "missing, through sudo|with-sudo|dosbox|1000|yes|0|1|install-deps: installing dosbox|sudo,apt-get update -qq,sudo,apt-get install -y -qq dosbox"
  "missing, sudo refuses|with-sudo|dosbox|1000|no|1|2|*could not install; as root run: apt-get update \&\& apt-get install -y dosbox|sudo"
  "missing, no root, no sudo|no-sudo|libtiff-dev dosbox|1000|no|1|1|*neither root nor has sudo; as root run: apt-get update \&\& apt-get install -y libtiff-dev dosbox|"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name path missing uid sudo_works want_status want_lines want_output want_calls <<<"$row"
  : >"$work/calls"
  output=$(PATH="$work/$path" MISSING="$missing" UID_IS="$uid" SUDO_WORKS="$sudo_works" \
           CALLS="$work/calls" /bin/bash "$script" 2>&1)
  status=$?
  calls=$(paste -sd, "$work/calls")
  lines=$(printf '%s\n' "$output" | wc -l)
  # shellcheck disable=SC2053
  if [ "$status" != "$want_status" ] || [[ "$output" != $want_output ]] || [ "$calls" != "$want_calls" ] ||
     [ "$lines" -ne "$want_lines" ]; then
    echo "FAIL: $name: status $status (want $want_status), $lines lines (want $want_lines), calls '$calls' (want '$want_calls'), output:"
    echo "$output"
    failed=1
  fi
done
[ $failed -eq 0 ] && echo "install-deps: ${#cases[@]} cases hold"
exit $failed
