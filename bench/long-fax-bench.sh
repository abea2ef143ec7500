#!/usr/bin/env bash
# Benchmark: a long fax between two faxboards at a telephone line's pace,
# which the board sends as faxcmd hands it over. Prints how long faxcmd
# waited for each answer, the longest against its poll limit (65,536 polls
# at its default idle step, about 131 s), the documents the call took the
# pages in (each costs a phase B), and the call's line time, which a fax
# sent whole after its last block would all have spent in the wait for the
# answer to EOT. Prints figures; judges nothing.
#
# Usage: bench/long-fax-bench.sh [BUILD_DIR] [PAGES] [MODEMS]
#        (defaults: build, 12, v17,v29,v27ter; v29 for a 9,600 bit/s line)
set -uo pipefail

build=$(cd "${1:-build}" 2>/dev/null && pwd) || { echo "bench: no build folder ${1:-build}" >&2; exit 2; }
pages=${2:-12}
modems=${3:-v17,v29,v27ter}
faxboard=$build/emulator/faxboard
faxcmd=$build/faxcmd/faxcmd
for program in "$faxboard" "$faxcmd"; do
  [ -x "$program" ] || { echo "bench: $program is missing" >&2; exit 2; }
done
work=$(mktemp -d /tmp/qxfax-longfax-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# start_board NAME NUMBER ARGS...: a board on $work/NAME, its pid in pids.
start_board() {
  local name=$1 number=$2; shift 2
  mkdir -p "$work/$name/drive/fax" && : >"$work/$name/drive/fax/config.fax"
  "$faxboard" --memory "$work/$name/memory" --outbox "$work/$name/outbox" --number "$number" \
      --peers "$work/peers" --pace realtime --report-time iso --pages none "$@" \
      >"$work/$name/ready" 2>"$work/$name/log" &
  pids+=($!)
  for _ in $(seq 200); do [ -s "$work/$name/ready" ] && return 0; sleep 0.05; done
  echo "bench: $name did not get ready" >&2; exit 1
}

# Pages of dense text, as a letter has, form feeds between them.
for page in $(seq "$pages"); do
  for line in $(seq 50); do echo "Page $page, line $line: the quick brown fox jumps over the lazy dog."; done
  [ "$page" -lt "$pages" ] && printf '\f'
done >"$work/long.doc"
start_board a 7301
start_board b 7302 --modems "$modems"
mv "$work/long.doc" "$work/a/drive/"
echo "$pages pages in real time, the far end offering $modems (load $(cut -d' ' -f1-3 /proc/loadavg)):"
(cd "$work/a/drive" && QXFAX_MEMORY=$work/a/memory QXFAX_DRIVE=$work/a/drive "$faxcmd" 7302 long.doc >"$work/a/out")
sleep 1
echo "  faxcmd: $(tail -1 "$work/a/out" | tr -d '\r')"
# Each wait: from the board taking a code to its answer, both in its report.
awk '
  function seconds(stamp,   t) {
    split(substr(stamp, 12, 12), t, ":")
    return t[1] * 3600 + t[2] * 60 + t[3]
  }
  # "took CODE" and "answered CODE": the program'"'"'s posts and their answers,
  # not the report'"'"'s other lines that say "took".
  $4 == "took" && NF == 5 && $5 ~ /^[A-Z_]+$/ { took = seconds($1); code = $5; waiting = 1; next }
  $4 == "answered" && waiting {
    wait = seconds($1) - took; waiting = 0; n++
    if (wait > most) { most = wait; at = code }
    if (code == "EOT") eot = wait
  }
  /calls itself/ { documents++ }
  END {
    printf "  %d answers; the longest wait %.1f s, for %s; for EOT %.1f s (poll limit about 131 s)\n", n, most, at, eot
    printf "  documents: %d (a phase B each)\n", documents
  }' "$work/a/log"
grep -m1 "goes out as it comes" "$work/a/log" | sed 's/^[^ ]* faxboard [^ ]* /  /'
sed -n 's/^call: \(.*\)/  call: \1/p' "$work/a/outbox/fax-0001.txt"
sed -n 's/^modem: \(.*\)/  modem: \1/p' "$work/a/outbox/fax-0001.txt" | tail -1
