#!/usr/bin/env bash
# Benchmark: files of 1 KiB, 1 MiB and 32 MiB sent through faxboard with
# faxcmd; for each, the throughput, faxcmd's CPU time and peak memory, and
# the emulator's CPU time, and the 32 MiB send's throughput as a share of
# the bound the idle step sets. Then a 64 KiB file on a paced line of
# 115200 bit/s against its line time. Prints figures; judges nothing.
#
# Usage: bench/faxboard-bench.sh [BUILD_DIR]   (default: build)
# Needs GNU time (Debian: time) for faxcmd's peak memory.
set -uo pipefail

build=$(cd "${1:-build}" 2>/dev/null && pwd) || { echo "bench: no build folder ${1:-build}" >&2; exit 2; }
faxboard=$build/emulator/faxboard
faxcmd=$build/faxcmd/faxcmd
gnu_time=/usr/bin/time
for program in "$faxboard" "$faxcmd" "$gnu_time"; do
  [ -x "$program" ] || { echo "bench: $program is missing" >&2; exit 2; }
done

work=$(mktemp -d /tmp/qxfax-bench-XXXXXX)
# faxboard started, waited for and stopped as the demonstration does it.
. "$(dirname "$0")/../examples/board.sh"
cleanup() {
  stop_board
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
mkdir -p "$work/drive/fax"
: >"$work/drive/fax/config.fax"
ticks=$(getconf CLK_TCK)

# CPU seconds (user + system) a process has used so far, from /proc.
cpu_of() {
  awk -v t="$ticks" '{ printf "%.3f", ($14 + $15) / t }' "/proc/$1/stat"
}

# CPU seconds a process has run so far, to the nanosecond: the waits use
# so little that clock ticks of 10 ms would not tell 0.8 % from 1.2 %. All
# its threads: faxboard's listeners and page setter as well as its loop.
run_time_of() {
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.6f", s / 1e9 }'
}

bench_board() {  # bench_board IMAGE [OPTIONS...]
  local image=$1
  shift
  rm -rf "$work/outbox"
  # The board's own work only: the pages of 32 MiB of noise would be tens of
  # thousands, set on the board's spare cores while the next send runs
  # (bench/pages-bench.sh measures the pages).
  start_board "$work" --quiet --pages none --memory "$image" --outbox "$work/outbox" "$@" ||
    { echo "bench: faxboard did not start" >&2; exit 1; }
}

# send NAME: runs faxcmd under GNU time on the file NAME in the work
# folder; sets wall, cpu, peak_kib, board_cpu.
send() {
  local name=$1 file=$work/$1 before after start end
  before=$(cpu_of "$board_pid")
  board_run_before=$(run_time_of "$board_pid")
  start=$(date +%s.%N)
  (cd "$work" && QXFAX_MEMORY="$work/memory" QXFAX_DRIVE="$work/drive" \
     "$gnu_time" -f '%U %S %M' -o "$work/time.out" "$faxcmd" 5552 "$name" >"$work/send.out")
  end=$(date +%s.%N)
  after=$(cpu_of "$board_pid")
  if ! grep -q $'^Transmit Ok\r$' "$work/send.out" || ! cmp -s "$file" "$work/outbox/fax-0001.bin"; then
    echo "bench: the send of $file did not arrive whole" >&2
    exit 1
  fi
  # GNU time puts a line about faxcmd's exit status (always 36) first.
  read -r user system peak_kib < <(tail -n 1 "$work/time.out")
  wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
  cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')
  board_cpu=$(awk -v a="$before" -v b="$after" 'BEGIN { printf "%.2f", b - a }')
  board_run=$(awk -v a="$board_run_before" -v b="$(run_time_of "$board_pid")" 'BEGIN { printf "%.4f", b - a }')
}

# The load the figures were taken under: one-minute load average.
load() { cut -d' ' -f1 /proc/loadavg; }

# percent_of BEFORE AFTER SECONDS: CPU seconds between two readings as a
# share of a core.
percent_of() {
  awk -v a="$1" -v b="$2" -v s="$3" 'BEGIN { printf "%.2f", 100 * (b - a) / s }'
}

echo "faxboard benchmark on $(nproc) cores, load $(load); faxcmd's idle count is about 2 ms a poll"
echo "goals: the board at most 5 % of a core during a send, at most 1 % while nothing is posted"
printf '%-8s %9s %12s %11s %10s %11s %11s\n' size wall throughput "faxcmd CPU" "faxcmd" "board CPU" "board CPU"
printf '%-8s %9s %12s %11s %10s %11s %11s\n' "" "(s)" "(KiB/s)" "(s)" "peak KiB" "(s)" "(% of wall)"
bench_board "$work/memory"
for size in 1K:1024 1M:1048576 32M:33554432; do
  label=${size%%:*}
  bytes=${size#*:}
  head -c "$bytes" /dev/urandom >"$work/doc-$label"
  rm -f "$work/outbox"/fax-*
  send "doc-$label"
  throughput=$(awk -v n="$bytes" -v w="$wall" 'BEGIN { printf "%.1f", n / 1024 / w }')
  # From the run time, to the nanosecond: a 1 KiB send is over in
  # less than a clock tick.
  share=$(awk -v c="$board_run" -v w="$wall" 'BEGIN { printf "%.1f", 100 * c / w }')
  printf '%-8s %9s %12s %11s %10s %11s %11s\n' "$label" "$wall" "$throughput" "$cpu" "$peak_kib" "$board_cpu" "$share"
  rm -f "$work/doc-$label"
done
stop_board
# The handoff's bound: faxcmd hands the board one block of the data buffer
# (board/mailbox.h: DATA_BUFFER_LENGTH, 1960 bytes) an idle step, so no
# send is faster than a block a step.
step_us=${QXFAX_IDLE_MICROSECONDS:-2000}
bound=$(awk -v s="$step_us" 'BEGIN { printf "%.1f", 1960 / 1024 / (s / 1e6) }')
echo "handoff, 32M: ${throughput} KiB/s of the bound of 1960 bytes a ${step_us} us step," \
     "${bound} KiB/s: $(awk -v t="$throughput" -v b="$bound" 'BEGIN { printf "%.1f", 100 * t / b }') %" \
     "(goal: 97 % or more), load $(load)"

echo "board during the 32M send: ${share} % of a core (goal: 5 % or less), load $(load)"

echo
echo "nothing posted, 10 s each (goal: the board at most 1 % of a core)"
bench_board "$work/memory"
sleep 0.5
board_before=$(run_time_of "$board_pid")
sleep 10
board_after=$(run_time_of "$board_pid")
echo "faxboard alone: $(percent_of "$board_before" "$board_after" 10) % of a core, load $(load)"
mkfifo "$work/keys"
exec 3<>"$work/keys"
(cd "$work" && QXFAX_MEMORY="$work/memory" QXFAX_DRIVE="$work/drive" exec "$faxcmd" r <&3 >"$work/wait.out") &
waiter=$!
sleep 0.5
before=$(run_time_of "$waiter")
board_before=$(run_time_of "$board_pid")
sleep 10
after=$(run_time_of "$waiter")
board_after=$(run_time_of "$board_pid")
printf '\033' >&3
wait "$waiter"
exec 3>&-
echo "faxcmd r:   $(percent_of "$before" "$after" 10) % of a core;" \
     "faxboard meanwhile $(percent_of "$board_before" "$board_after" 10) %, load $(load)"

# demokit's wait for a call: its third menu entry, in a tmux terminal.
demokit=$build/demokit/demokit
if command -v tmux >/dev/null && [ -x "$demokit" ]; then
  mkdir -p "$work/demo"
  cp "$(dirname "$0")/../examples/CONFIG.FAX" "$work/demo/config.fax"
  socket=$work/tmux
  tmux -S "$socket" new-session -d -x 80 -y 25 \
    "cd $work/demo && QXFAX_MEMORY=$work/memory exec $demokit 5551234"
  sleep 1
  tmux -S "$socket" send-keys x
  sleep 0.5
  tmux -S "$socket" send-keys Up Enter
  sleep 1
  demo_pid=$(tmux -S "$socket" list-panes -F '#{pane_pid}')
  before=$(run_time_of "$demo_pid")
  board_before=$(run_time_of "$board_pid")
  sleep 10
  after=$(run_time_of "$demo_pid")
  board_after=$(run_time_of "$board_pid")
  tmux -S "$socket" kill-server
  echo "demokit:    $(percent_of "$before" "$after" 10) % of a core;" \
       "faxboard meanwhile $(percent_of "$board_before" "$board_after" 10) %, load $(load)"
fi
stop_board

echo
echo "paced line: 64 KiB at --baud 115200"
bench_board "$work/memory" --baud 115200
head -c 65536 /dev/urandom >"$work/doc-64K"
rm -f "$work/outbox"/fax-*
send "doc-64K"
stop_board
# The header line (61 bytes) and the document go down the line.
line=$(awk 'BEGIN { printf "%.3f", (61 + 65536) * 8 / 115200 }')
off=$(awk -v w="$wall" -v l="$line" 'BEGIN { printf "%+.1f", 100 * (w - l) / l }')
echo "line time ${line} s, faxcmd's whole run ${wall} s (${off} %), faxcmd CPU ${cpu} s, board CPU ${board_cpu} s"
