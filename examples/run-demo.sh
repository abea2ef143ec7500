#!/usr/bin/env bash
# The demonstration: faxboard on a temporary memory image and drive root,
# the example document sent with faxcmd, an incoming call received with
# faxcmd r, the emulator stopped, and then what went where, with a check
# that every byte arrived unchanged and that the fax was set as pages.
# Exits non-zero if anything differs.
#
# Usage: [KEEP=1] examples/run-demo.sh [BUILD_DIR]
# The folder it runs in goes at the end, and it says so; KEEP=1 keeps it.
# With a build folder it runs the programs built there, on the example files
# of BUILD_DIR/examples, where the build puts them with the faxfont.1 it
# makes; without one, the installed programs on PATH, on the example files
# installed beside this script.
set -uo pipefail

if [ $# -gt 0 ]; then
  build=$(cd "$1" 2>/dev/null && pwd) || { echo "demo: no build folder $1" >&2; exit 2; }
  faxboard=$build/emulator/faxboard
  faxcmd=$build/faxcmd/faxcmd
  faxrender=$build/tools/faxrender
  lister=$build/tools/qxfax-list
  examples=$build/examples
else
  faxboard=$(command -v faxboard) || { echo "demo: no faxboard on PATH; give a build folder" >&2; exit 2; }
  faxcmd=$(command -v faxcmd) || { echo "demo: no faxcmd on PATH; give a build folder" >&2; exit 2; }
  faxrender=$(command -v faxrender || echo faxrender)
  lister=$(command -v qxfax-list || echo qxfax-list)
  examples=$(cd "$(dirname "$0")" && pwd)
fi
for program in "$faxboard" "$faxcmd"; do
  [ -x "$program" ] || { echo "demo: $program is not built" >&2; exit 2; }
done
[ -f "$examples/faxfont.1" ] || { echo "demo: $examples/faxfont.1 is not built" >&2; exit 2; }

. "$(dirname "$0")/board.sh"
work=$(mktemp -d /tmp/qxfax-demo-XXXXXX)
cleanup() {
  stop_board
  exec 3>&- 2>/dev/null
  if [ "${KEEP:-0}" = 1 ]; then
    echo "demo: kept $work"
  else
    rm -rf "$work"
    echo "demo: removed $work (KEEP=1 keeps it)"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# faxcmd's drive root: \fax\config.fax and, after the reception, \fax\receive.N.
mkdir -p "$work/drive/fax"
cp "$examples/CONFIG.FAX" "$work/drive/fax/config.fax"
cp "$examples/testfax.doc" "$work/testfax.doc"

echo "== faxboard on $work/memory; the incoming call brings testfax.doc and faxfont.1"
if ! start_board "$work" --memory "$work/memory" --outbox "$work/outbox" --inbox "$work/inbox" \
     --incoming "$examples/testfax.doc" "$examples/faxfont.1" --remote-id "QX DEMO CALLER"; then
  echo "demo: faxboard did not start (its report above)" >&2
  exit 1
fi
cat "$work/board.out"

export QXFAX_MEMORY="$work/memory" QXFAX_DRIVE="$work/drive"

echo
echo "== faxcmd 5552 testfax.doc"
(cd "$work" && timeout 60 "$faxcmd" 5552 testfax.doc) >"$work/send.out"
tr -d '\r' <"$work/send.out"

echo
echo "== faxcmd r"
# Its keyboard is a pipe that stays open: no key, and no end of input,
# which would count as Esc.
mkfifo "$work/keys"
exec 3<>"$work/keys"
(cd "$work" && timeout 60 "$faxcmd" r <&3) >"$work/receive.out"
exec 3>&-
tr -d '\r' <"$work/receive.out"

echo
echo "== stopping faxboard"
stop_board
echo "faxboard exited with $board_status; its report:"
sed 's/^/    /' "$work/board.log"

echo
echo "== what went where"
echo "outbox ($work/outbox):"
ls -l "$work/outbox" | sed 's/^/    /'
echo "the record of the fax sent:"
sed 's/^/    /' "$work/outbox/fax-0001.txt"
echo "inbox ($work/inbox): the incoming call, kept as the board received it"
ls -l "$work/inbox" "$work/inbox/call-0001" | sed 's/^/    /'
echo "qxfax-list:"
"$lister" --outbox "$work/outbox" --inbox "$work/inbox" | sed 's/^/    /'
echo "drive (\\fax):"
ls -l "$work/drive/fax" | sed 's/^/    /'

echo
echo "== do the bytes match?"
failed=0
check() {  # check WHAT EXPECTED ACTUAL
  if cmp -s "$2" "$3"; then
    echo "    same:    $1 ($(wc -c <"$3") bytes)"
  else
    echo "    DIFFERS: $1"
    failed=1
  fi
}
check "testfax.doc sent -> outbox/fax-0001.bin" "$examples/testfax.doc" "$work/outbox/fax-0001.bin"
check "call stretch 1 -> \\fax\\receive.1" "$examples/testfax.doc" "$work/drive/fax/receive.1"
check "call stretch 2 -> \\fax\\receive.2" "$examples/faxfont.1" "$work/drive/fax/receive.2"
# Each form feed starts a page, and the test document has four, one of them
# in its table of every byte value.
pages=$(( $(tr -cd '\f' <"$examples/testfax.doc" | wc -c) + 1 ))
if grep -q "^pages: $pages pages " "$work/outbox/fax-0001.txt" && [ -s "$work/outbox/fax-0001.tif" ] &&
   [ -s "$work/outbox/fax-0001-$pages.png" ]; then
  echo "    set:     testfax.doc -> outbox/fax-0001.tif and fax-0001-1.png to fax-0001-$pages.png ($pages pages)"
else
  echo "    NOT SET: the pages of testfax.doc"
  failed=1
fi
check "call stretch 1 -> inbox/call-0001/part-001.bin" "$examples/testfax.doc" "$work/inbox/call-0001/part-001.bin"
listed=$("$lister" --outbox "$work/outbox" --inbox "$work/inbox" --json)
if [ "$(grep -c '"direction": "sent"' <<<"$listed")" -eq 1 ] &&
   [ "$(grep -c '"direction": "received"' <<<"$listed")" -eq 1 ]; then
  echo "    listed:  the fax sent and the call received"
else
  echo "    NOT LISTED: qxfax-list --json gave: $listed"
  failed=1
fi
grep -q $'^Transmit Ok\r$' "$work/send.out" || { echo "    the send did not end with Transmit Ok"; failed=1; }
grep -q $'^Receive Ok\r$' "$work/receive.out" || { echo "    the reception did not end with Receive Ok"; failed=1; }
[ "$board_status" -eq 0 ] || { echo "    faxboard did not stop cleanly"; failed=1; }

if [ "$failed" -ne 0 ]; then
  echo "demo: FAILED"
  exit 1
fi
echo "demo: everything arrived byte for byte, and the fax was set as pages"
echo "(pages to keep and look at: KEEP=1 keeps the demo's folder, or"
echo " $faxrender --png DIR $examples/testfax.doc DIR/testfax.tif)"
