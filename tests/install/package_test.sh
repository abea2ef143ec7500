#!/usr/bin/env bash
# make deb's package, looked into: its name, its Depends found from the
# shared libraries, the programs, the manual pages and the docs.
#
# Usage: package_test.sh BUILD_DIR VERSION
set -uo pipefail
build=$1
version=$2
out=$(mktemp -d /tmp/qxfax-package-XXXXXX)
trap 'rm -rf "$out"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

if ! log=$(cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" 2>&1); then
  echo "$log"
  exit 1
fi
deb=$out/qxfax_${version}_amd64.deb
[ -f "$deb" ] || { echo "FAIL: no $deb; cpack made: $(ls "$out")"; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libncursesw6; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
contents=$(dpkg-deb -c "$deb")
for program in faxcmd demokit faxboard faxconfig faxrender; do
  grep -q "\./usr/bin/$program\$" <<<"$contents" || fail "no /usr/bin/$program"
  grep -q "\./usr/share/man/man1/$program\.1\.gz\$" <<<"$contents" || fail "no manual page of $program"
done
grep -q "\./usr/share/doc/qxfax/examples/CONFIG.FAX\$" <<<"$contents" || fail "no examples in the docs"

[ $failed -eq 0 ] && echo "package: $(basename "$deb"), Depends: $depends"
exit $failed
