#!/bin/bash
# make try-dos: demokit.com in DOSBox, its board the relay (relay.com), whose
# answers come from a faxboard on Linux with a call waiting, over DOSBox's
# COM1 bridged to TCP. Without a display DOSBox runs headless, and the
# scripted path runs instead: faxcmd.com sends examples/testfax.doc, which
# lands in faxboard's outbox, then receives the waiting call.
# usage: try-dos.sh BUILD_DIR    (KEEP=1 keeps the folder it ran in)
set -euo pipefail
build=${1:?usage: try-dos.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
for tool in dosbox python3; do
  command -v "$tool" >/dev/null || { echo "try-dos: $tool is needed (tools/install-deps)" >&2; exit 1; }
done
dir=$(mktemp -d "${TMPDIR:-/tmp}/qxfax-try-dos.XXXXXX")
board_pid=
cleanup() {
  [ -n "$board_pid" ] && kill "$board_pid" 2>/dev/null && wait "$board_pid" 2>/dev/null
  if [ "${KEEP:-0}" = 1 ]; then echo "try-dos: kept $dir"; else rm -rf "$dir"; fi
}
trap cleanup EXIT

mkdir -p "$dir/c/FAX" "$dir/home"
cp "$build"/dos/{faxcmd,demokit,relay}.com "$dir/c/"
cp "$here/CONFIG.FAX" "$dir/c/FAX/CONFIG.FAX"
cp "$here/testfax.doc" "$dir/c/TESTFAX.DOC"
# A port nobody listens on just now.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')

"$build/emulator/faxboard" --relay "tcp:127.0.0.1:$port" --outbox "$dir/outbox" \
  --incoming "$here/testfax.doc" 2>"$dir/faxboard.log" >"$dir/faxboard.out" &
board_pid=$!

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  video=() ; headless=0
  autoexec=$'relay /wait:30\r\ndemokit\r\nrelay /u\r\n'
else
  video=(SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy) ; headless=1
  echo "try-dos: no display: DOSBox runs headless, with the scripted path (faxcmd.com sends and receives)"
  autoexec=$'relay /wait:30\r\nfaxcmd 5551234 TESTFAX.DOC > SEND.TXT\r\nfaxcmd r > RECEIVE.TXT\r\nrelay /u\r\n'
fi
printf '%s' "$autoexec" >"$dir/c/TRY.BAT"
cat >"$dir/dosbox.conf" <<CONF
[dosbox]
memsize=16
[cpu]
cycles=max
[dos]
ems=false
umb=false
[mixer]
nosound=true
[serial]
serial1=nullmodem port:$port txdelay:0 rxdelay:1000
[autoexec]
mount c "$dir/c"
c:
call TRY.BAT
exit
CONF
env "${video[@]}" HOME="$dir/home" timeout -s KILL 300 dosbox -conf "$dir/dosbox.conf" -noconsole \
  >"$dir/dosbox.log" 2>&1 || true

if [ "$headless" = 1 ]; then
  echo "--- faxcmd.com 5551234 TESTFAX.DOC"; cat "$dir/c/SEND.TXT" 2>/dev/null || echo "(no output)"
  echo "--- faxcmd.com r"; cat "$dir/c/RECEIVE.TXT" 2>/dev/null || echo "(no output)"
fi
echo "--- faxboard's outbox"; ls "$dir/outbox" 2>/dev/null || true
if [ -f "$dir/outbox/fax-0001.bin" ] && cmp -s "$dir/outbox/fax-0001.bin" "$here/testfax.doc"; then
  echo "try-dos: the fax sent from DOS is in faxboard's outbox, byte for byte"
fi
