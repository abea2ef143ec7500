#!/usr/bin/env bash
# make try: demokit in this terminal against faxboard, in one command.
# faxboard plays the board on a temporary memory image, with the examples
# (config.fax, faxfont.1, testfax.doc) beside demokit and one incoming call
# waiting; when demokit ends, faxboard is stopped and what went where is
# shown. demokit does one exchange a run. The folder goes afterwards, and
# it says so, unless KEEP=1.
#
# Usage: examples/try-demokit.sh [BUILD_DIR]   (default: build)
#        examples/try-demokit.sh --check-terminal   (only the terminal check)
set -uo pipefail

say() { echo "try: $*" >&2; }

# Refused before anything starts: demokit draws 80 x 25 cells and reads keys.
if [ ! -t 0 ] || [ ! -t 1 ]; then
  say "demokit needs a terminal to draw on and read keys from; run make try in one"
  exit 1
fi
read -r rows columns < <(stty size 2>/dev/null)
if [ "${columns:-0}" -lt 80 ] || [ "${rows:-0}" -lt 25 ]; then
  say "demokit needs a terminal of at least 80 x 25; this one is ${columns:-?} x ${rows:-?}"
  exit 1
fi
[ "${1:-}" != --check-terminal ] || exit 0

build=$(cd "${1:-build}" 2>/dev/null && pwd) || { say "no build folder ${1:-build}"; exit 2; }
faxboard=$build/emulator/faxboard
demokit=$build/demokit/demokit
lister=$build/tools/qxfax-list
# The build's examples folder: the files here, and the faxfont.1 it makes.
examples=$build/examples
for file in "$faxboard" "$demokit" "$examples/faxfont.1"; do
  [ -e "$file" ] || { say "$file is not built"; exit 2; }
done

. "$(dirname "$0")/board.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/qxfax-try-XXXXXX")
cleanup() {
  stop_board
  if [ "${KEEP:-0}" = 1 ]; then
    echo "try: kept $work"
  else
    rm -rf "$work"
    echo "try: removed $work (KEEP=1 keeps it)"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# demokit reads its files from the working directory.
cp "$examples/CONFIG.FAX" "$work/config.fax"
cp "$examples/faxfont.1" "$examples/testfax.doc" "$work/"
if ! start_board "$work" --memory "$work/memory" --outbox "$work/outbox" --inbox "$work/inbox" \
     --incoming "$examples/testfax.doc" --remote-id "QX TRY CALLER 42"; then
  say "faxboard did not start (its report above)"
  exit 1
fi

say "demokit does one exchange a run (a send, or the waiting call received) and ends;"
say "make try again for another. Starting it in 2 seconds."
sleep 2
(cd "$work" && QXFAX_MEMORY="$work/memory" "$demokit" 5551234)
stop_board

echo
echo "== what went where ($work)"
if compgen -G "$work/outbox/*" >/dev/null; then
  echo "sent to the board (outbox/):"
  for file in "$work"/outbox/*; do
    printf '    %-16s %8d bytes\n' "$(basename "$file")" "$(wc -c <"$file")"
  done
  for record in "$work"/outbox/*.txt; do
    echo "  $(basename "$record"):"
    sed 's/^/      /' "$record"
  done
else
  echo "nothing was sent to the board"
fi
if compgen -G "$work/recvfax.*" >/dev/null; then
  echo "received from the call:"
  for file in "$work"/recvfax.*; do
    printf '    %-16s %8d bytes\n' "$(basename "$file")" "$(wc -c <"$file")"
  done
else
  echo "no call was taken (the third menu entry takes it)"
fi
echo "the board's faxes (qxfax-list):"
"$lister" --outbox "$work/outbox" --inbox "$work/inbox" | sed 's/^/    /'
echo "faxboard's report of the exchange: $(wc -l <"$work/board.log") lines${KEEP:+ in board.log}"
