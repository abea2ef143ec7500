#!/usr/bin/env bash
# Benchmark: the same file sent by faxcmd on Linux to a faxboard on a
# memory image, and by faxcmd.com in DOSBox through relay.com to a faxboard
# serving the relayed window over DOSBox's nullmodem: each send's time from
# INIT to its last answer and its blocks per second, both read from the
# board's own report lines as they come; then relay.com's resident size.
# Prints figures; judges nothing.
#
# Usage: bench/relay-bench.sh [BUILD_DIR] [KIB]   (default: build, 128 KiB)
# Needs DOSBox (Debian: dosbox); runs it headless.
set -uo pipefail

build=$(cd "${1:-build}" 2>/dev/null && pwd) || { echo "bench: no build folder ${1:-build}" >&2; exit 2; }
kib=${2:-128}
faxboard=$build/emulator/faxboard
faxcmd=$build/faxcmd/faxcmd
dos=$build/dos
dosbox=$(command -v dosbox) || { echo "bench: dosbox is missing (tools/install-deps)" >&2; exit 2; }
for file in "$faxboard" "$faxcmd" "$dos/relay.com" "$dos/faxcmd.com" "$dos/relay.elf"; do
  [ -e "$file" ] || { echo "bench: $file is missing" >&2; exit 2; }
done

work=$(mktemp -d /tmp/qxfax-relay-bench-XXXXXX)
board_pid=""
stop_board() {
  if [ -n "$board_pid" ] && kill -0 "$board_pid" 2>/dev/null; then
    kill -TERM "$board_pid" 2>/dev/null
    wait "$board_pid" 2>/dev/null
  fi
  board_pid=""
}
cleanup() {
  stop_board
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Each line of the board's report with the time it came, to the microsecond.
stamp() {
  while IFS= read -r line; do printf '%s %s\n' "$(date +%s.%6N)" "$line"; done
}

# start_board LOG ARGS...: faxboard with ARGS, its report stamped into LOG;
# returns once it is ready.
start_board() {
  local log=$1
  shift
  : >"$work/board.out"
  "$faxboard" --pages none "$@" >"$work/board.out" 2> >(stamp >"$log") &
  board_pid=$!
  for _ in $(seq 600); do
    grep -q '^ready ' "$work/board.out" && return 0
    kill -0 "$board_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "bench: faxboard did not start" >&2
  exit 1
}

# figures LOG WHAT: the send's time from the first INIT taken to the last
# answer, and the blocks (LOAD_DATA answers) a second between the first
# block asked for and the last.
figures() {
  awk -v what="$2" '
    / took INIT$/ && start == "" { start = $1 }
    / answered / { last = $1 }
    / answered LOAD_DATA$/ { if (first_block == "") first_block = $1; last_block = $1; blocks++ }
    END {
      if (start == "" || blocks < 2) { printf "%-22s no send in the report\n", what; exit 1 }
      printf "%-22s %7.2f s a send, %6.1f blocks/s (%d blocks)\n", what, last - start,
             (blocks - 1) / (last_block - first_block), blocks
    }' "$1"
}

head -c $((kib * 1024)) /dev/urandom >"$work/SEND.BIN"
echo "bench: a file of $kib KiB of noise, in 1960-byte blocks"

# On Linux.
mkdir -p "$work/drive/fax"
: >"$work/drive/fax/config.fax"
start_board "$work/linux.log" --memory "$work/memory" --outbox "$work/outbox-linux" --peers "$work/peers"
(cd "$work" && QXFAX_MEMORY="$work/memory" QXFAX_DRIVE="$work/drive" "$faxcmd" 5551234 SEND.BIN \
   >"$work/linux.out" 2>&1)
sleep 0.5
stop_board
figures "$work/linux.log" "faxcmd on Linux:"

# Through the relay. DOSBox's nullmodem listens on a port nobody holds
# just now; faxboard connects to it, again and again until DOSBox is up.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$work/c/FAX" "$work/home"
: >"$work/c/FAX/CONFIG.FAX"
cp "$work/SEND.BIN" "$work/c/SEND.BIN"
cp "$dos/relay.com" "$work/c/RELAY.COM"
cp "$dos/faxcmd.com" "$work/c/FAXCMD.COM"
printf 'RELAY.COM /WAIT:60>INSTALL.TXT\r\nFAXCMD.COM 5551234 SEND.BIN>OUT.TXT\r\nRELAY.COM /U>REMOVE.TXT\r\n' \
  >"$work/c/BENCH.BAT"
# The tests' machine (tests/dos/dosbox.cpp): no sound, no upper memory or
# EMS where the window lies, cycles=max.
cat >"$work/dosbox.conf" <<EOF
[sdl]
output=surface
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=auto
cycles=max
[dos]
xms=true
ems=false
umb=false
[mixer]
nosound=true
[speaker]
pcspeaker=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
[serial]
serial1=nullmodem port:$port txdelay:0 rxdelay:1000
[autoexec]
mount c "$work/c"
c:
call BENCH.BAT
exit
EOF
start_board "$work/relay.log" --relay "tcp:127.0.0.1:$port" --outbox "$work/outbox-relay" --peers "$work/peers"
HOME=$work/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  timeout -s KILL 600 "$dosbox" -conf "$work/dosbox.conf" -noconsole >"$work/dosbox.log" 2>&1
sleep 0.5
stop_board
figures "$work/relay.log" "faxcmd.com, relayed:"
if ! cmp -s "$work/SEND.BIN" "$work/outbox-relay/fax-0001.bin"; then
  echo "bench: the relayed send did not arrive whole; faxcmd.com said:" >&2
  cat "$work/c/OUT.TXT" >&2
fi

# relay.com keeps everything up to __resident_end (emulator/dos/relay.ld),
# the PSP included; the install code behind it goes back to DOS.
end=$(nm "$dos/relay.elf" | awk '$3 == "__resident_end" { print $1 }')
bytes=$(( (0x$end + 15) / 16 * 16 ))
printf 'relay.com resident:    %d bytes (%.1f KiB, %d paragraphs)\n' "$bytes" "$(echo "$bytes / 1024" | bc -l)" \
  $((bytes / 16))
