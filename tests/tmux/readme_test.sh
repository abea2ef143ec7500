#!/usr/bin/env bash
# The README shows demokit's screen and faxcmd's trace as the programs draw
# and print them today: captured afresh, each must stand in it verbatim.
#
# Usage: readme_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source=$1
build=$2
out=$(mktemp -d /tmp/qxfax-readme-XXXXXX)
trap 'rm -rf "$out"' EXIT
bash "$source/tools/capture-screens.sh" "$build" "$out" || exit 1
readme=$(<"$source/README.md")
failed=0
for capture in demokit-menu.txt faxcmd-send.txt; do
  text=$(<"$out/$capture")
  [ -n "$text" ] || { echo "FAIL: $capture came out empty"; failed=1; continue; }
  if [[ "$readme" != *"$text"* ]]; then
    echo "FAIL: README.md does not show $capture as the program has it now:"
    echo "$text"
    echo "(tools/capture-screens.sh $build DIR makes it afresh)"
    failed=1
  fi
done
exit $failed
