#!/usr/bin/env bash
# qxfax as a user gets it: installed into a temporary prefix, each installed
# program answering --help and --version, every manual page linted and found
# by man, the demonstration run from the installed files alone.
#
# Usage: install_test.sh BUILD_DIR VERSION
set -uo pipefail
build=$1
version=$2
prefix=$(mktemp -d /tmp/qxfax-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log"; rm -f "$prefix.log"; exit 1; }
rm -f "$prefix.log"

programs=$(ls "$prefix/bin")
[ -n "$programs" ] || fail "nothing installed in bin"
for program in $programs; do
  out=$("$prefix/bin/$program" --help 2>&1) || fail "$program --help exits $?"
  grep -q "^Usage: $program\|^Usage: .*$program" <<<"$out" || fail "$program --help shows no usage: $out"
  out=$("$prefix/bin/$program" --version 2>&1) || fail "$program --version exits $?"
  [ "$out" = "$program (qxfax) $version" ] || fail "$program --version says '$out'"
  [ -f "$prefix/share/man/man1/$program.1.gz" ] || fail "$program has no manual page"
done

sections=("NAME" "SYNOPSIS" "DESCRIPTION" "ENVIRONMENT" "FILES" "EXIT STATUS" "EXAMPLES" "SEE ALSO")
for gz in "$prefix"/share/man/man1/*; do
  name=$(basename "$gz" .1.gz)
  [ "$gz" = "$prefix/share/man/man1/$name.1.gz" ] || fail "$(basename "$gz") is not a compressed page"
  [ -x "$prefix/bin/$name" ] || fail "$name.1 is a page of no installed program"
  page=$(gzip -dc "$gz") || { fail "$name.1.gz does not decompress"; continue; }
  lint=$(mandoc -T lint -W warning <<<"$page" 2>&1) || fail "mandoc on $name.1: $lint"
  warnings=$(groff -mdoc -ww -z <<<"$page" 2>&1)
  [ -z "$warnings" ] || fail "groff on $name.1: $warnings"
  for section in "${sections[@]}"; do
    grep -q "^\.Sh $section\$" <<<"$page" || fail "$name.1 has no $section"
  done
  case $name in
    faxcmd|demokit) ;;  # their two options only stand as the one argument
    *) grep -q '^\.Sh OPTIONS$' <<<"$page" || fail "$name.1 has no OPTIONS" ;;
  esac
  shown=$(MANPATH="$prefix/share/man" man -P cat "$name" 2>&1)
  grep -q "^NAME" <<<"$shown" || fail "man $name does not find the page: $shown"
done

# The README installed is the users': it names every program and where the
# faxes go, and none of the developer's build notes.
readme=$prefix/share/doc/qxfax/README
if [ -f "$readme" ]; then
  for program in $programs; do
    grep -q "^$program " "$readme" || fail "the installed README does not say what $program does"
  done
  grep -q 'qxfax/outbox' "$readme" || fail "the installed README does not say where the outbox is"
  ! grep -qi 'cmake\|ctest\|make test' "$readme" || fail "the installed README has build notes"
  too_wide=$(awk 'length > 80' "$readme")
  [ -z "$too_wide" ] || fail "installed README lines over 80 columns: $too_wide"
else
  fail "no README in share/doc/qxfax"
fi

demo=$prefix/share/doc/qxfax/examples/run-demo.sh
[ -f "$prefix/share/doc/qxfax/examples/README.md" ] || fail "no examples README installed"
if ! out=$(cd "$prefix" && PATH="$prefix/bin:/usr/bin:/bin" bash "$demo" 2>&1); then
  fail "the demonstration from the installed files: $out"
fi

[ $failed -eq 0 ] && echo "install: $(wc -w <<<"$programs") programs, their pages and the demonstration work from $prefix"
exit $failed
