#!/usr/bin/env bash
# make deb's package, looked into: its name, its Depends found from the
# shared libraries, the programs, the manual pages and the docs, its
# control fields, and lintian's verdict: not one error or warning.
#
# Usage: package_test.sh BUILD_DIR VERSION [LINTIAN]
set -uo pipefail
build=$1
version=$2
lintian=${3:-lintian}
out=$(mktemp -d /tmp/qxfax-package-XXXXXX)
trap 'rm -rf "$out"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

if ! log=$(cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" 2>&1); then
  echo "$log"
  exit 1
fi
deb=$out/qxfax_${version}-1_amd64.deb
[ -f "$deb" ] || { echo "FAIL: no $deb; cpack made: $(ls "$out")"; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libncursesw6; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
contents=$(dpkg-deb -c "$deb")
for program in faxcmd demokit faxboard qxfax-config qxfax-list faxrender; do
  grep -q "\./usr/bin/$program\$" <<<"$contents" || fail "no /usr/bin/$program"
  grep -q "\./usr/share/man/man1/$program\.1\.gz\$" <<<"$contents" || fail "no manual page of $program"
done
grep -q "\./usr/share/doc/qxfax/examples/CONFIG.FAX\$" <<<"$contents" || fail "no examples in the docs"
for doc in README copyright changelog.Debian.gz; do
  grep -q "\./usr/share/doc/qxfax/$doc\$" <<<"$contents" || fail "no /usr/share/doc/qxfax/$doc"
done

# The control fields Debian asks for, as a fax tool has them.
section=$(dpkg-deb -f "$deb" Section)
[ "$section" = comm ] || fail "Section is '$section', not comm"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
case $maintainer in
  *@localhost*|"") fail "Maintainer is '$maintainer'" ;;
esac
long=$(dpkg-deb -f "$deb" Description | tail -n +2)
[ -n "$long" ] || fail "no long description"
too_long=$(awk 'length > 80' <<<"$long")
[ -z "$too_long" ] || fail "description lines over 80 columns: $too_long"
verbatim=$(grep '^  ' <<<"$long")
[ -z "$verbatim" ] || fail "description lines that Debian shows verbatim: $verbatim"

# The installed pages name qxfax and its version at their foot.
unpacked=$out/root
dpkg-deb -x "$deb" "$unpacked"
for gz in "$unpacked"/usr/share/man/man1/*.1.gz; do
  os=$(gzip -dc "$gz" | grep '^\.Os')
  [ "$os" = ".Os qxfax $version" ] || fail "$(basename "$gz"): '$os'"
done

# Each program built hardened and stripped as Debian builds them: position
# independent, relocations read-only and bound at start, no .comment; the
# fortified calls (__*_chk) in the programs that make them.
# (Each tool's output is read whole first: grep -q stopping early would end
# a pipe's writer with SIGPIPE, and pipefail would count that a failure.)
for program in "$unpacked"/usr/bin/*; do
  name=$(basename "$program")
  grep -q 'Type:[[:space:]]*DYN' <<<"$(readelf -h "$program")" || fail "$name is no PIE"
  grep -q 'BIND_NOW\|FLAGS_1.*NOW' <<<"$(readelf -d "$program")" || fail "$name is not bound now"
  grep -q 'GNU_RELRO' <<<"$(readelf -l "$program")" || fail "$name has no RELRO"
  ! grep -q '\.comment' <<<"$(readelf -S "$program")" || fail "$name keeps a .comment section"
done
for name in faxboard faxrender; do
  grep -q '__[a-z]*_chk' <<<"$(nm -D "$unpacked/usr/bin/$name")" ||
    fail "$name calls nothing fortified"
done

# lintian, as Debian runs it on an upload: every error and warning fails.
if ! verdict=$("$lintian" --no-cfg --tag-display-limit 0 "$deb" 2>&1); then
  [ -n "$verdict" ] || fail "lintian failed and said nothing"
fi
faults=$(grep -E '^(E|W): ' <<<"$verdict")
[ -z "$faults" ] || fail "lintian: $faults"

[ $failed -eq 0 ] && echo "package: $(basename "$deb"), Depends: $depends, lintian clean"
exit $failed
