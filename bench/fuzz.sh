#!/usr/bin/env bash
# A fuzzing run on record: builds the fuzz build when it is missing or out
# of date (clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer),
# runs every target of fuzz/ for SECONDS each, JOBS at a time, each in a
# work folder of its own, from the seeds in fuzz/corpus/ and the corpus the
# earlier runs of this build found (kept, so that runs add up), and prints
# each target's executions, coverage (cov and ft from libFuzzer's last
# line), corpus and crashes. Prints figures; judges nothing: a crash is an
# input to look at (its file is named), kept in the run's folder.
#
# Usage: bench/fuzz.sh [SECONDS] [JOBS] [BUILD_DIR]
#   SECONDS    per target (default 300)
#   JOBS       targets at once (default 4)
#   BUILD_DIR  the fuzz build (default build-fuzz); each run's logs and
#              crashes go into BUILD_DIR/fuzz-runs/<date>/<target>, the
#              corpora found into BUILD_DIR/fuzz-corpus/<target>
# Needs clang and libclang-rt-14-dev: tools/install-deps --bench, which it runs.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
seconds=${1:-300}
jobs=${2:-4}
build=${3:-build-fuzz}
case $seconds$jobs in *[!0-9]*|'') echo "usage: bench/fuzz.sh [SECONDS] [JOBS] [BUILD_DIR]" >&2; exit 2 ;; esac
[ "$jobs" -ge 1 ] || { echo "fuzz: JOBS is at least 1" >&2; exit 2; }

targets=()
for source in "$root"/fuzz/*_target.cpp; do
  name=$(basename "$source" _target.cpp)
  targets+=("$name")
done

bash "$root/tools/install-deps" --bench >/dev/null || exit 2
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER=clang++ -DQXFAX_FUZZ=ON -DQXFAX_TESTS=OFF -DQXFAX_DOS=OFF \
        >"$build.configure.log" 2>&1 ||
    { echo "fuzz: the configure failed, see $build.configure.log" >&2; exit 2; }
  rm -f "$build.configure.log"
fi
build=$(cd "$build" && pwd)
cmake --build "$build" --parallel 8 --target "${targets[@]/#/fuzz_}" >"$build/fuzz-build.log" 2>&1 ||
  { echo "fuzz: the build failed, see $build/fuzz-build.log" >&2; exit 2; }

runs=$build/fuzz-runs/$(date +%Y%m%d-%H%M%S)
mkdir -p "$runs"
echo "fuzz: ${#targets[@]} targets, $seconds s each, $jobs at a time; work folders in $runs"

# run NAME: one target in its folder; what it finds goes into the build's
# corpus of that target, the seeds are only read.
run() {
  local name=$1 dir=$runs/$1 corpus=$build/fuzz-corpus/$1
  mkdir -p "$dir" "$corpus"
  (cd "$dir" && "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=25 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$dir/" \
      "$corpus" "$root/fuzz/corpus/$name" >log 2>&1)
  echo $? >"$dir/status"
}

running=0
for name in "${targets[@]}"; do
  run "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

# The figures, from each log: libFuzzer's last status line (#N ... cov: C
# ft: F corp: K/...) and its final stats.
printf '%-16s %8s %12s %7s %7s %7s %8s\n' target seconds executions cov ft corpus crashes
for name in "${targets[@]}"; do
  dir=$runs/$name
  log=$dir/log
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$last")
  crashes=$(find "$dir" -maxdepth 1 -name 'crash-*' -o -maxdepth 1 -name 'timeout-*' \
            -o -maxdepth 1 -name 'oom-*' -o -maxdepth 1 -name 'leak-*' | wc -l)
  [ -n "$execs" ] || execs=$(sed -n 's/^#\([0-9]*\).*/\1/p' <<<"$last")
  printf '%-16s %8s %12s %7s %7s %7s %8s\n' "$name" "${took:-?}" "${execs:-?}" "${cov:-?}" \
         "${ft:-?}" "${corp:-?}" "$crashes"
done
for name in "${targets[@]}"; do
  for found in "$runs/$name"/crash-* "$runs/$name"/timeout-* "$runs/$name"/oom-* "$runs/$name"/leak-*; do
    [ -e "$found" ] && echo "fuzz: $name found $found (see $runs/$name/log)"
  done
done
exit 0
