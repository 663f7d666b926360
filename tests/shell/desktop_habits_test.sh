#!/usr/bin/env bash
# The window's habits on a desktop (run inside xvfb-run): it comes back at
# the size the user left it, Ctrl+W closes it, and it keeps nothing in
# folders named after the program nor anywhere relative to the current
# directory.
#
#   desktop_habits_test.sh STOWAGE X11_WINDOW_TOOL
set -uo pipefail

stowage=$1 x11_window=$2
source "$(dirname "$0")/window_lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

size_of_window() {
    xwininfo -name Cubbyhold | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'
}

# Starts the window, runs COMMAND... on it, then closes it with Ctrl+W.
session() {  # HOME LOG COMMAND...
    local home=$1 log=$2
    shift 2
    start "$home" "$log"
    wait_for_first_answer "$log" || { kill -KILL "$pid" 2>/dev/null; return 1; }
    "$@"
    "$x11_window" keys Cubbyhold ctrl+w || fail "could not type Ctrl+W"
    wait_for_exit; local status=$?
    [ "$status" -eq 0 ] || fail "Ctrl+W ended the program with status $status"
}

home=$work/home
mkdir -p "$home"
state=$home/.local/state/app.cubbyhold.Cubbyhold/window.ini

opened_size=""
record_size() { opened_size=$(size_of_window); }
resize_to() {
    "$x11_window" resize Cubbyhold "$1" "$2" || fail "could not resize the window"
    for _ in $(seq 1 50); do [ "$(size_of_window)" = "$1x$2" ] && return; sleep 0.1; done
    fail "the window did not take the size $1x$2"
}

# The window draws its own title bar and edges around the page area.
session "$home" "$work/first.log" record_size
first_size=$opened_size
grep -q "closing with a page area of 960x680" "$work/first.log" || fail "the first page area was not 960x680"
[ "${first_size%x*}" -ge 960 ] && [ "${first_size#*x}" -ge 680 ] || fail "first start opened at $first_size, less than its page"
[ -f "$state" ] || fail "no window state saved at $state"

session "$home" "$work/second.log" resize_to 1100 740
session "$home" "$work/third.log" record_size
[ "$opened_size" = 1100x740 ] || fail "after a restart the window opened at $opened_size, not 1100x740"

echo "[window" >"$state"
session "$home" "$work/broken.log" record_size
[ "$opened_size" = "$first_size" ] || fail "with a broken state file the window opened at $opened_size, not $first_size"

# Relative XDG folders are ignored, never resolved against the current
# directory.
mkdir -p "$work/cwd"
(cd "$work/cwd" && exec env XDG_CACHE_HOME=cache XDG_STATE_HOME=state XDG_CONFIG_HOME=config XDG_DATA_HOME=data \
    HOME="$home" "$stowage") >"$work/relative.log" 2>&1 &
pid=$!
if wait_for_first_answer "$work/relative.log"; then
    "$x11_window" keys Cubbyhold ctrl+w
    wait_for_exit
fi
[ -z "$(ls -A "$work/cwd")" ] || fail "files appeared in the current directory: $(ls -A "$work/cwd")"

named=$(find "$home" -iname '*stowage*' ! -path "$home/.local/share/app.cubbyhold.Cubbyhold/*")
[ -z "$named" ] || fail "folders or files named after the program: $named"
finish
