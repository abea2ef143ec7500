#!/usr/bin/env bash
# Benchmark: BOARDS faxboards on one host sharing one HylaFAX server with
# MODEMS iaxmodems (tools/hylafax-local: in pairs, modem 2K, number 100K,
# sends to modem 2K+1, number 200K), every board's faxcmd sending a
# one-page fax at the same moment, board N on pair (N-1) mod MODEMS/2. Prints
# the wall time until the queue has drained, each fax's time from faxcmd's
# start to its final message and its wait in the server's queue (from the
# job's submission to its modem), and how many of the faxes arrived in
# recvq. faxcmd counts its idle steps at 10 ms here, so that its 65,536
# polls last the whole queue (at the default step they last about 131 s).
# Judges nothing. Must run as root, as tools/hylafax-local does.
#
# Usage: bench/hylafax-bench.sh [BUILD_DIR] [BOARDS] [MODEMS]
#        (defaults: build, 8, 2). The server is tools/hylafax-local's
#        instance HYLAFAX_LOCAL_INSTANCE (0 unless set); it refuses to
#        start where another holds its ports.
set -uo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" 2>/dev/null && pwd) || { echo "bench: no build folder ${1:-build}" >&2; exit 2; }
boards=${2:-8}
modems=${3:-2}
faxboard=$build/emulator/faxboard
faxcmd=$build/faxcmd/faxcmd
local_server=$source_dir/tools/hylafax-local
for program in "$faxboard" "$faxcmd"; do
  [ -x "$program" ] || { echo "bench: $program is missing" >&2; exit 2; }
done
command -v faxstat >/dev/null || { echo "bench: faxstat (hylafax-client) is missing" >&2; exit 2; }
# The spool is reached by HylaFAX's uucp user: not in a private folder.
spool=/tmp/qxfax-hylafax-bench-$$
work=$(mktemp -d /tmp/qxfax-hylabench-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  "$local_server" down "$spool" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
HYLAFAX_LOCAL_MODEMS=$modems "$local_server" up "$spool" >/dev/null ||
  { echo "bench: HylaFAX did not come up" >&2; exit 1; }
server=127.0.0.1:$(awk '$1 == "port" { print $2 }' "$spool/server")
mapfile -t ttys < <(awk '$1 == "modem" { print $2 }' "$spool/server")
mapfile -t numbers < <(awk '$1 == "modem" { print $3 }' "$spool/server")
pairs=$((${#ttys[@]} / 2))

for line in $(seq 40); do echo "Line $line of a page for the fax server: the quick brown fox."; done >"$work/one.doc"
for n in $(seq "$boards"); do
  dir=$work/b$n
  pair=$(((n - 1) % pairs))
  mkdir -p "$dir/drive/fax" && : >"$dir/drive/fax/config.fax"
  echo "${numbers[$((2 * pair + 1))]}" >"$dir/number"
  cp "$work/one.doc" "$dir/drive/"
  XDG_STATE_HOME=$dir/state "$faxboard" --memory "$dir/memory" --outbox "$dir/outbox" \
      --station-id "BOARD $n" --pages none --hylafax "$server" --hylafax-modem "${ttys[$((2 * pair))]}" \
      --hylafax-send-only >"$dir/ready" 2>"$dir/log" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$dir/ready" ] && break; sleep 0.05; done
  [ -s "$dir/ready" ] || { echo "bench: board $n did not get ready" >&2; exit 1; }
done

# stamp: seconds since the epoch, to the millisecond.
stamp() { date +%s.%3N; }
senders=()
start=$(stamp)
for n in $(seq "$boards"); do
  dir=$work/b$n
  (cd "$dir/drive" && s=$(stamp) &&
   QXFAX_MEMORY=$dir/memory QXFAX_DRIVE=$dir/drive QXFAX_IDLE_MICROSECONDS=10000 \
       "$faxcmd" "$(cat "$dir/number")" one.doc >"$dir/out" 2>&1
   echo "$s $(stamp)" >"$dir/times") &
  senders+=($!)
done
# Each board's report says when its job was submitted and when it went on
# the modem; the lines come as they happen, so a reader stamps them.
for n in $(seq "$boards"); do
  (tail -n +1 -F "$work/b$n/log" 2>/dev/null | while IFS= read -r line; do
     case $line in
       *"HylaFAX job "*" dials "*) echo "submitted $(stamp)" ;;
       *" on a modem, "*) echo "modem $(stamp)" ;;
     esac
   done >"$work/b$n/events") &
  pids+=($!)
done
for pid in "${senders[@]}"; do wait "$pid"; done
# The queue has drained once the server lists no job waiting or running.
while faxstat -s -h "$server" 2>/dev/null | grep -Eq '^[0-9]+ '; do sleep 1; done
end=$(stamp)
sleep 5  # the last receive's file is closed

ok=$(grep -l "Transmit Ok" "$work"/b*/out | wc -l)
arrived=$(faxstat -r -h "$server" 2>/dev/null | grep -c 'fax[0-9]*\.tif')
echo "$boards boards, one HylaFAX server, ${#ttys[@]} modems ($pairs sending): $ok of $boards sent, $arrived in recvq"
awk -v s="$start" -v e="$end" 'BEGIN { printf "  wall time until the queue drained: %.1f s\n", e - s }'
for n in $(seq "$boards"); do
  read -r s e <"$work/b$n/times"
  sub=$(awk '$1 == "submitted" {print $2; exit}' "$work/b$n/events")
  modem=$(awk '$1 == "modem" {print $2; exit}' "$work/b$n/events")
  echo "$n $s $e ${sub:-0} ${modem:-0} $(tail -1 "$work/b$n/out" | tr -d '\r')"
done | sort -k3 -n | awk '{
  wait = ($5 > 0 && $4 > 0) ? sprintf("%.1f s", $5 - $4) : "?"
  msg = $6; for (i = 7; i <= NF; ++i) msg = msg " " $i
  printf "  board %d: %.1f s from faxcmd to its message (%s), %s waiting for the modem\n", $1, $3 - $2, msg, wait
}'
