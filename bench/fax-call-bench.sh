#!/usr/bin/env bash
# Benchmark: fax calls between two faxboards. A 10-page call in lockstep as
# line audio seconds per wall second, end to end (faxcmd's start to its
# "Transmit Ok") and the call alone (the caller's T.30 from dial to the last
# MCF and hang-up, as the board reports it), against the goal of 500 times,
# with the CPU each end's line took (modems and transport: the busier end
# is the ceiling); then PAIRS pairs of boards each making a one-page call at
# once in real time, as the CPU both boards took per call against the goal
# of 100 calls on one core, the line's share of it, and the peak memory of
# a board. Each part says the machine's load. Prints figures; judges nothing.
#
# Usage: bench/fax-call-bench.sh [BUILD_DIR] [PAIRS]   (defaults: build, 20)
set -uo pipefail

build=$(cd "${1:-build}" 2>/dev/null && pwd) || { echo "bench: no build folder ${1:-build}" >&2; exit 2; }
pairs=${2:-20}
faxboard=$build/emulator/faxboard
faxcmd=$build/faxcmd/faxcmd
for program in "$faxboard" "$faxcmd"; do
  [ -x "$program" ] || { echo "bench: $program is missing" >&2; exit 2; }
done
work=$(mktemp -d /tmp/qxfax-callbench-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
ticks=$(getconf CLK_TCK)

# start_board NAME NUMBER ARGS...: a board on $work/NAME, its pid in pids.
start_board() {
  local name=$1 number=$2; shift 2
  mkdir -p "$work/$name/drive/fax" && : >"$work/$name/drive/fax/config.fax"
  "$faxboard" --memory "$work/$name/memory" --outbox "$work/$name/outbox" --number "$number" \
      --peers "$work/peers" --pages none "$@" >"$work/$name/ready" 2>"$work/$name/log" &
  pids+=($!)
  for _ in $(seq 200); do [ -s "$work/$name/ready" ] && return 0; sleep 0.05; done
  echo "bench: $name did not get ready" >&2; exit 1
}
# cpu PID: its user and system time in clock ticks.
cpu() { awk '{print $14 + $15}' "/proc/$1/stat"; }
load() { cut -d' ' -f1-3 /proc/loadavg; }
# line_cpu LOG: the CPU seconds its board's end of the call reported.
line_cpu() { sed -n 's/.*the fax call took .* and \([0-9.]*\) s of CPU.*/\1/p' "$1" | head -1; }
peak_kib() { awk '/VmHWM/ {print $2}' "/proc/$1/status"; }

# Ten pages of text, form feeds between them.
for page in $(seq 10); do
  for line in $(seq 50); do echo "Page $page, line $line: the quick brown fox jumps over the lazy dog."; done
  [ "$page" -lt 10 ] && printf '\f'
done >"$work/ten.doc"
head -c 2000 "$work/ten.doc" >"$work/one.doc"

start_board a 7001
start_board b 7002
cp "$work/ten.doc" "$work/a/drive/"
echo "lockstep, 10 pages (load $(load)):"
start=$(date +%s.%N)
(cd "$work/a/drive" && QXFAX_MEMORY=$work/a/memory QXFAX_DRIVE=$work/a/drive "$faxcmd" 7002 ten.doc >"$work/a/out")
end=$(date +%s.%N)
sleep 1  # the answerer finishes its side of the call
line=$(sed -n 's/^call: .* \([0-9.]*\) s of line.*/\1/p' "$work/a/outbox/fax-0001.txt")
echo "  $(tail -1 "$work/a/out" | tr -d '\r')"
awk -v l="$line" -v s="$start" -v e="$end" 'BEGIN {
  printf "  end to end: %.1f s of line in %.2f s of wall time (the pages set, the call, EOT): %.0f x real time (goal 500 x)\n", l, e - s, l / (e - s) }'
# Each end's line: "the fax call took W s for L s of line (N times real time) and C s of CPU".
sed -n 's/.*the fax call took \([0-9.]*\) s for \([0-9.]*\) s of line.*/\1 \2/p' "$work/a/log" | head -1 |
  awk '{ printf "  the call alone: %.1f s of line in %.2f s: %.0f x real time (goal 500 x)\n", $2, $1, $2 / $1 }'
awk -v l="$line" -v a="$(line_cpu "$work/a/log")" -v b="$(line_cpu "$work/b/log")" 'BEGIN {
  most = a > b ? a : b
  printf "  CPU of each end'"'"'s line: caller %.2f s, answerer %.2f s; the busier end alone would go %.0f x\n", a, b, l / most }'

# Real time: pairs of boards, each pair one call, all at once.
declare -a callers
for n in $(seq "$pairs"); do
  start_board "c$n" "71$n" --pace realtime
  start_board "r$n" "72$n" --pace realtime
  cp "$work/one.doc" "$work/c$n/drive/"
done
echo "real time, $pairs pairs at once (load $(load) at the start):"
start=$(date +%s.%N)
for n in $(seq "$pairs"); do
  (cd "$work/c$n/drive" && QXFAX_MEMORY=$work/c$n/memory QXFAX_DRIVE=$work/c$n/drive \
      "$faxcmd" "72$n" one.doc >"$work/c$n/out") &
  callers+=($!)
done
for pid in "${callers[@]}"; do wait "$pid"; done
end=$(date +%s.%N)
sleep 6  # the answerers finish their side of the call
ok=$(grep -l "Transmit Ok" "$work"/c*/out | wc -l)
total=0; most=0
for pid in "${pids[@]:2}"; do
  t=$(cpu "$pid"); total=$((total + t))
  k=$(peak_kib "$pid"); [ "$k" -gt "$most" ] && most=$k
done
lines=0
for n in $(seq "$pairs"); do
  lines=$(awk -v s="$lines" -v c="$(line_cpu "$work/c$n/log")" -v r="$(line_cpu "$work/r$n/log")" \
      'BEGIN { print s + c + r }')
done
line=$(sed -n 's/^call: .* \([0-9.]*\) s of line.*/\1/p' "$work"/c1/outbox/fax-0001.txt)
echo "  $ok of $pairs sent (load $(load) at the end)"
awk -v t="$total" -v hz="$ticks" -v p="$pairs" -v l="$line" -v m="$most" -v s="$start" -v e="$end" \
    -v lines="$lines" 'BEGIN {
  per = t / hz / p
  printf "  %.1f s of line a call, %.1f s wall for all\n", l, e - s
  printf "  CPU a call, both boards from start to end: %.3f s (goal: %.3f s, 100 calls on one core)\n", per, l / 100
  printf "  about %.0f such calls fit on one core (goal 100)\n", l / per
  printf "  of which the line (both ends, modems and transport): %.3f s a call, %.0f calls a core;\n", lines / p, l * p / lines
  printf "  the rest, %.3f s, is the boards themselves (serving, starting, the program'"'"'s exchange)\n", per - lines / p
  printf "  peak memory of a board: %d KiB, of a call (both boards): about %d KiB\n", m, 2 * m }'
