#!/usr/bin/env bash
# Benchmark: the same text of 100 pages set as a TIFF of Group 3 fax pages
# by faxrender and by efax's efix (-i text -o tiffg3), in one run: pages per
# second for each and their ratio, then the peak memory of both for 10 and
# 100 pages; the CPU each takes pinned to one processor, for words and
# random characters, against the goal, and what PNG previews add. Last,
# faxboard: a send while the pages of a 100-page fax are
# being set, against the same send with no pages, and a paced send's line
# time. Prints figures; judges nothing.
#
# Usage: bench/pages-bench.sh [BUILD_DIR]   (default: build)
# QXFAX_BENCH_PART=speed|cores|previews|board runs that part alone.
# Needs efix (Debian: efax), GNU time (time) and python3: tools/install-deps --bench.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" 2>/dev/null && pwd) || { echo "bench: no build folder ${1:-build}" >&2; exit 2; }
faxrender=$build/tools/faxrender
faxboard=$build/emulator/faxboard
faxcmd=$build/faxcmd/faxcmd
gnu_time=/usr/bin/time
efix=$(command -v efix || true)
if [ -z "$efix" ] || [ ! -x "$gnu_time" ]; then
  bash "$here/../tools/install-deps" --bench || exit 2
  efix=$(command -v efix || true)
fi
for program in "$faxrender" "$faxboard" "$faxcmd" "$gnu_time" "$efix"; do
  [ -x "$program" ] || { echo "bench: $program is missing" >&2; exit 2; }
done

work=$(mktemp -d /tmp/qxfax-pages-bench-XXXXXX)
# faxboard started, waited for and stopped as the demonstration does it.
. "$(dirname "$0")/../examples/board.sh"
cleanup() {
  stop_board
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
runs=5
part=${QXFAX_BENCH_PART:-all}
want() { [ "$part" = all ] || [ "$part" = "$1" ]; }

# text PAGES FILE: PAGES pages of 66 lines of words, the lines efix and
# faxrender both put on a page; LF line ends and no form feed, since efix
# 0.3 pages by line count alone, and no last line end, after which efix
# starts one more, empty page.
text() {
  awk -v lines=$(( $1 * 66 )) 'BEGIN {
    split("the quick brown fox jumps over a lazy dog while fax boards answer calls and send pages of text", w, " ")
    srand(1)
    for (i = 1; i <= lines; i++) {
      line = ""
      while (length(line) < 68) line = line w[int(rand() * 18) + 1] " "
      printf "%s%s", substr(line, 1, length(line) - 1), (i < lines ? "\n" : "")
    }
  }' >"$2"
}

# measure NAME COMMAND...: runs the command $runs times under GNU time; sets
# best (the shortest wall time, s, from the clock: GNU time counts only
# hundredths) and peak (the highest peak memory of the runs, KiB).
measure() {
  local name=$1 start end wall kib
  shift
  best="" peak=0
  for _ in $(seq "$runs"); do
    rm -rf "$work/out" && mkdir "$work/out"
    start=$(date +%s.%N)
    if ! "$gnu_time" -f '%M' -o "$work/time.out" "$@" >/dev/null 2>"$work/err.out"; then
      echo "bench: $name failed:" >&2
      cat "$work/err.out" >&2
      exit 1
    fi
    end=$(date +%s.%N)
    wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
    kib=$(tail -n 1 "$work/time.out")
    if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$wall; fi
    [ "$kib" -gt "$peak" ] && peak=$kib
  done
}

# efix writes a file a page; faxrender one file of all of them.
efix_pages() { ls "$work/out" | wc -l; }
faxrender_pages() { tiffinfo "$work/out/pages.tif" 2>/dev/null | grep -c '^TIFF Directory'; }

if want speed; then
echo "page-setting benchmark on $(nproc) cores, $runs runs each"
printf '%-10s %6s %9s %12s %10s\n' program pages "wall (s)" "pages/s" "peak KiB"
declare -A pps
for pages in 100 10; do
  text "$pages" "$work/doc-$pages.txt"
  measure faxrender "$faxrender" "$work/doc-$pages.txt" "$work/out/pages.tif"
  set_pages=$(faxrender_pages)
  rate=$(awk -v p="$set_pages" -v w="$best" 'BEGIN { printf "%.0f", p / w }')
  printf '%-10s %6s %9s %12s %10s\n' faxrender "$set_pages" "$best" "$rate" "$peak"
  pps[faxrender-$pages]=$rate
  measure efix "$efix" -i text -o tiffg3 -n "$work/out/page.%03d" "$work/doc-$pages.txt"
  set_pages=$(efix_pages)
  rate=$(awk -v p="$set_pages" -v w="$best" 'BEGIN { printf "%.0f", p / w }')
  printf '%-10s %6s %9s %12s %10s\n' efix "$set_pages" "$best" "$rate" "$peak"
  pps[efix-$pages]=$rate
done
echo "faxrender against efix, 100 pages: $(awk -v a="${pps[faxrender-100]}" -v b="${pps[efix-100]}" \
  'BEGIN { printf "%.1f", a / b }') times the pages per second"
echo "(wall: the best of the runs, process start to end; peak: the highest of the runs)"
fi

# Per core ----------------------------------------------------------------
# Both pinned to one processor with taskset (faxrender then takes one
# worker), CPU time (user + system) of paired runs, the median of each:
# words and random printable characters, 100 and 1000 pages. Then the CPU
# that --png adds to the TIFF-only run, and the previews' bytes.
pinned=${QXFAX_BENCH_CPU:-$(taskset -pc $$ | sed 's/.*: *//; s/[,-].*//')}
pairs=5

# random_text PAGES FILE: PAGES pages of 66 lines of 80 random printable
# characters, the pages' worst case for a coder that follows the runs.
random_text() {
  awk -v lines=$(( $1 * 66 )) 'BEGIN {
    srand(2)
    for (i = 1; i <= lines; i++) {
      line = ""
      for (j = 0; j < 80; j++) line = line sprintf("%c", 33 + int(rand() * 94))
      printf "%s%s", line, (i < lines ? "\n" : "")
    }
  }' >"$2"
}

# cpu_of_run COMMAND...: runs it pinned; prints its CPU seconds.
cpu_of_run() {
  rm -rf "$work/out" && mkdir "$work/out"
  "$gnu_time" -f '%U %S' -o "$work/time.out" taskset -c "$pinned" "$@" >/dev/null 2>"$work/err.out" ||
    { echo "bench: $1 failed:" >&2; cat "$work/err.out" >&2; exit 1; }
  awk '{ printf "%.3f", $1 + $2 }' <(tail -n 1 "$work/time.out")
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 minutes)"
if want cores; then

echo
echo "per core: both pinned to processor $pinned, CPU seconds, medians of $pairs paired runs"
printf '%-7s %6s %11s %11s %11s %9s %7s\n' text pages faxrender "efix" "efix pages" "ratio" goal
for kind in words random; do
  for pages in 100 1000; do
    doc=$work/$kind-$pages.txt
    if [ "$kind" = words ]; then text "$pages" "$doc"; else random_text "$pages" "$doc"; fi
    ours=() theirs=()
    for _ in $(seq "$pairs"); do
      ours+=("$(cpu_of_run "$faxrender" --max-pages 65535 "$doc" "$work/out/pages.tif")")
      theirs+=("$(cpu_of_run "$efix" -i text -o tiffg3 -n "$work/out/page.%04d" "$doc")")
      # efix stops after a few hundred pages of a long text: it is judged
      # by the pages it made.
      efix_made=$(efix_pages)
    done
    a=$(median "${ours[@]}") b=$(median "${theirs[@]}")
    printf '%-7s %6s %11s %11s %11s %8sx %7s\n' "$kind" "$pages" "$a" "$b" "$efix_made" \
      "$(awk -v a="$a" -v b="$b" -v p="$pages" -v q="$efix_made" 'BEGIN { printf "%.2f", (b / q) / (a / p) }')" ">= 1.5x"
  done
done
echo "(ratio: efix's CPU a page over faxrender's, the pages per core of faxrender against efix's)"
fi

# png_bytes FILES...: the PNGs' image data, inflated, coded again by zlib
# as before (Z_RLE at level 1, the Up filter) and at zlib's default level:
# prints "ours before default", bytes in all.
png_bytes() {
  python3 - "$@" <<'PY'
import struct, sys, zlib
ours = before = default = 0
for path in sys.argv[1:]:
    data = open(path, "rb").read()
    ours += len(data)
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"IDAT":
            idat += data[at + 8:at + 8 + length]
        at += 12 + length
    rows = zlib.decompress(idat)
    rest = len(data) - len(idat)
    rle = zlib.compressobj(1, zlib.DEFLATED, 15, 8, zlib.Z_RLE)
    before += rest + len(rle.compress(rows) + rle.flush())
    default += rest + len(zlib.compress(rows, 6))
print(ours, before, default)
PY
}
if want previews; then
echo
echo "previews: --png against the TIFF alone, pinned, medians of $pairs paired runs of 100 pages"
printf '%-7s %9s %9s %7s %6s %10s %10s %10s %7s %6s\n' text "TIFF (s)" "+PNG (s)" ratio goal \
  "bytes/page" "Z_RLE" "zlib -6" "against" goal
for kind in words random; do
  doc=$work/$kind-100.txt
  if [ "$kind" = words ]; then text 100 "$doc"; else random_text 100 "$doc"; fi
  alone=() with=()
  for _ in $(seq "$pairs"); do
    alone+=("$(cpu_of_run "$faxrender" "$doc" "$work/out/pages.tif")")
    with+=("$(cpu_of_run "$faxrender" --png "$work/out" "$doc" "$work/out/pages.tif")")
  done
  read -r ours before default < <(png_bytes "$work"/out/pages-*.png)
  a=$(median "${alone[@]}") b=$(median "${with[@]}")
  printf '%-7s %9s %9s %6sx %6s %10s %10s %10s %6sx %6s\n' "$kind" "$a" "$b" \
    "$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", b / a }')" "<=1.5x" $(( ours / 100 )) \
    $(( before / 100 )) $(( default / 100 )) \
    "$(awk -v a="$ours" -v b="$default" 'BEGIN { printf "%.2f", a / b }')" "<=2x"
done
echo "(bytes a page: ours; the same rows as zlib's Z_RLE at level 1 coded them; at its default"
echo " level, as the previews were coded when their goal was set; against: ours over that)"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
fi

# faxboard ----------------------------------------------------------------
want board || exit 0
mkdir -p "$work/drive/fax"
: >"$work/drive/fax/config.fax"
bench_board() {  # bench_board [OPTIONS...]
  rm -rf "$work/outbox"
  start_board "$work" --quiet --memory "$work/memory" --outbox "$work/outbox" "$@" ||
    { echo "bench: faxboard did not start" >&2; exit 1; }
}
# send FILE: faxcmd sends FILE; sets sent (its wall time, s).
send() {
  local start end
  start=$(date +%s.%N)
  (cd "$work" && QXFAX_MEMORY="$work/memory" QXFAX_DRIVE="$work/drive" \
     "$faxcmd" 5552 "$1" >"$work/send.out")
  end=$(date +%s.%N)
  grep -q $'^Transmit Ok\r$' "$work/send.out" || { echo "bench: the send of $1 failed" >&2; exit 1; }
  sent=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
}

text 500 "$work/big.txt"
text 2 "$work/small.txt"
echo
echo "faxboard: a 2-page send right after a 500-page one, whose pages are then being set"
bench_board --pages none
send big.txt
send small.txt
without=$sent
stop_board
bench_board
send big.txt
send small.txt
with=$sent
# The record gets its page list once the pages are set: not yet, or the
# send did not overlap them.
overlap=$(grep -q '^pages:' "$work/outbox/fax-0001.txt" && echo "were already set" || echo "were still being set")
stop_board
echo "the 2-page send takes ${without} s with --pages none, ${with} s with pages (the 500 pages $overlap when it ended)"

echo
echo "faxboard: 64 KiB of text on a paced line of 115200 bit/s, pages set"
head -c 65536 "$work/big.txt" >"$work/paced.txt"
bench_board --baud 115200
send paced.txt
stop_board
line=$(awk 'BEGIN { printf "%.3f", (61 + 65536) * 8 / 115200 }')
echo "line time ${line} s, faxcmd's whole run ${sent} s ($(awk -v w="$sent" -v l="$line" \
  'BEGIN { printf "%+.1f", 100 * (w - l) / l }') %); $(grep '^pages:' "$work/outbox/fax-0001.txt")"
