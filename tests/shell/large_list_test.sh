#!/usr/bin/env bash
# A list whose answer is too large for the message reply, shown in the real
# program's window (run inside xvfb-run): it must go to the page's process
# through the answer receiver that comes with the program. Unlock and open
# "物品" by keyboard, then look for the rows' "在用" badges.
#
#   large_list_test.sh STOWAGE DRIVER X11_WINDOW_TOOL SEED_ITEMS
set -uo pipefail

stowage=$1 driver=$2 x11_window=$3 seed_items=$4
work=$(mktemp -d)
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT

source "$(dirname "$0")/window_lib.sh"

home=$work/home
log=$work/stowage.log
# 2,000 items, all "在用": the list's answer is about 700 KB.
"$seed_items" "$driver" "$(data_dir_of "$home")" 2000 pw >/dev/null || { fail "could not seed the data"; finish; }

keys() { "$x11_window" keys Cubbyhold "$@" || fail "could not type: $*"; }

# Pixels of the badge colour of "在用" in the window. The dashboard shows one
# small icon in it; a screen of rows shows thousands.
green_pixels() {
    # By its id, which also finds the window by its title: it names the page shown.
    # (import itself matches names as Latin-1.)
    local id
    id=$(xwininfo -root -tree | grep -F '"物品 — Cubbyhold": (' | awk '{print $1}' | head -1)
    [ -n "$id" ] && import -window "$id" "$work/shot.png" 2>/dev/null &&
        convert "$work/shot.png" -alpha off -fill black +opaque "#34c759" -fill white -opaque "#34c759" \
            -format '%[fx:int(mean*w*h+0.5)]' info:
}

start "$home" "$log"
if wait_for_first_answer "$log"; then
    keys p w Return
    wait_for_log "$log" "answered get_dashboard: ok"
    # Sidebar: the first stop is "仪表盘", the next "物品".
    keys Tab Tab Return
    wait_for_log "$log" "answered get_items: ok"
    wait_for_log "$log" "handed an answer of"
    shown=$(measure_until 2000 20 green_pixels) ||
        fail "no rows on screen after get_items was answered ($shown badge pixels)"
    "$x11_window" quit Cubbyhold || fail "could not type Ctrl+Q"
    wait_for_exit; status=$?
    [ "$status" -eq 0 ] || fail "Ctrl+Q ended the program with status $status"
fi
pid=""
finish
