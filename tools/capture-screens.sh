#!/usr/bin/env bash
# Captures what the README shows from the real programs: demokit's menu
# screen (tmux, 80 x 25) and faxcmd's trace of a send, both against
# faxboard. Writes OUT_DIR/demokit-menu.txt and OUT_DIR/faxcmd-send.txt.
#
# Usage: tools/capture-screens.sh BUILD_DIR OUT_DIR
set -uo pipefail
build=$(cd "$1" && pwd) || exit 2
out=$(mkdir -p "$2" && cd "$2" && pwd) || exit 2
work=$(mktemp -d /tmp/qxfax-capture-XXXXXX)
board_pid=""
cleanup() {
  tmux -S "$work/tmux" kill-server 2>/dev/null
  [ -z "$board_pid" ] || { kill -TERM "$board_pid" 2>/dev/null; wait "$board_pid" 2>/dev/null; }
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/drive/fax"
cp "$build/examples/CONFIG.FAX" "$work/config.fax"
cp "$build/examples/CONFIG.FAX" "$work/drive/fax/config.fax"
cp "$build/examples/testfax.doc" "$build/examples/faxfont.1" "$work/"
"$build/emulator/faxboard" --quiet --memory "$work/memory" --outbox "$work/outbox" >"$work/board.out" 2>&1 &
board_pid=$!
for _ in $(seq 600); do grep -q '^ready ' "$work/board.out" && break; sleep 0.1; done

# The trace, its DOS line ends made Unix ones for the page.
(cd "$work" && QXFAX_MEMORY="$work/memory" QXFAX_DRIVE="$work/drive" \
   "$build/faxcmd/faxcmd" 5551234 testfax.doc) | tr -d '\r' >"$out/faxcmd-send.txt"

tmux -u -f /dev/null -S "$work/tmux" new-session -d -x 80 -y 25 \
  "cd $work && LC_ALL=C.UTF-8 QXFAX_MEMORY=$work/memory exec $build/demokit/demokit 5551234"
screen() { LC_ALL=C.UTF-8 tmux -u -S "$work/tmux" capture-pane -p; }
for _ in $(seq 300); do screen | grep -q "Press Any Key" && break; sleep 0.1; done
tmux -S "$work/tmux" send-keys x
for _ in $(seq 300); do screen | grep -q "Receive a Fax" && break; sleep 0.1; done
screen | sed 's/ *$//' >"$out/demokit-menu.txt"
tmux -S "$work/tmux" send-keys Escape
