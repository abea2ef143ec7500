# faxboard in the background for the demonstration, make try and the
# benchmarks: sourced by run-demo.sh, try-demokit.sh and bench/*.sh, which
# set $faxboard first.

board_pid=""
board_status=""

# start_board WORK ARGS...: faxboard with ARGS, its standard output in
# WORK/board.out and its report in WORK/board.log. Returns once faxboard
# says it is ready; 1, with its report on standard error, if it ends first
# or is not ready within a minute (a loaded machine can take that long).
start_board() {
  local work=$1
  shift
  "$faxboard" "$@" >"$work/board.out" 2>"$work/board.log" &
  board_pid=$!
  for _ in $(seq 600); do
    grep -q '^ready ' "$work/board.out" 2>/dev/null && return 0
    kill -0 "$board_pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -q '^ready ' "$work/board.out" 2>/dev/null && return 0
  cat "$work/board.log" >&2
  return 1
}

# stop_board: faxboard asked to stop as a user's Ctrl-C would, and waited
# for; its exit status in $board_status. Nothing to do when it has gone.
stop_board() {
  if [ -n "$board_pid" ] && kill -0 "$board_pid" 2>/dev/null; then
    kill -TERM "$board_pid" 2>/dev/null
    wait "$board_pid" 2>/dev/null
    board_status=$?
  fi
  board_pid=""
}
