#!/usr/bin/env bash
# A photo added in the real program's window (run inside xvfb-run) through GTK's
# own file dialog, typed into as a user does, saved with a new item, and seen
# again in the item's row after the program has quit and started again.
#
#   photo_window_test.sh STOWAGE DRIVER X11_WINDOW_TOOL
set -uo pipefail

stowage=$1 driver=$2 x11_window=$3
work=$(mktemp -d)
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT

source "$(dirname "$0")/window_lib.sh"

home=$work/home
data=$(data_dir_of "$home")
log=$work/stowage.log
# A colour nothing else in the window has: the thumbnail is found by it.
colour='#c81e64'
photo=$work/radio.png
convert -size 320x240 "xc:$colour" "$photo" || { fail "could not make the photo"; finish; }
echo '{"cmd":"setup_master_password","args":{"password":"pw"}}' | "$driver" --data-dir "$data" >/dev/null ||
    { fail "the driver could not set up the data"; finish; }

keys() { "$x11_window" keys "$1" "${@:2}" || fail "could not type into $1: ${*:2}"; }
# The characters of a text as keys, one each.
spelt() { local i; for ((i = 0; i < ${#1}; i++)); do printf '%s\n' "${1:i:1}"; done; }

# Pixels near the photo's colour in the window showing the items page.
photo_pixels() {
    local id
    id=$(xwininfo -root -tree | grep -F '"物品 — Cubbyhold": (' | awk '{print $1}' | head -1)
    [ -n "$id" ] && import -window "$id" "$work/shot.png" 2>/dev/null &&
        convert "$work/shot.png" -alpha off -fuzz 8% -fill black +opaque "$colour" -fill white -opaque "$colour" \
            -format '%[fx:int(mean*w*h+0.5)]' info:
}

# Waits for a window titled TITLE to be shown.
wait_for_window() {  # TITLE
    for _ in $(seq 1 100); do
        xwininfo -root -tree | grep -qF "\"$1\": (" && return 0
        sleep 0.1
    done
    fail "no window \"$1\" within 10 s"; return 1
}

start "$home" "$log"
if wait_for_first_answer "$log"; then
    keys Cubbyhold p w Return
    wait_for_log "$log" "answered get_dashboard: ok"
    # Sidebar: "仪表盘", then "物品"; past "设置", "锁定", "生成报告" and "导出 CSV" to "添加物品".
    keys Cubbyhold Tab Tab Return
    wait_for_log "$log" "answered get_items: ok"
    keys Cubbyhold Tab Tab Tab Tab Tab Return
    # The name, then past the thirteen fields after it to "添加照片或文件".
    keys Cubbyhold r a d i o $(printf 'Tab %.0s' $(seq 1 14)) Return
    # WebKitGTK opens GTK's own dialog; its location field takes a path typed into it.
    if wait_for_window "Select Files"; then
        keys "Select Files" ctrl+l $(spelt "$photo")
        # The location field completes what is typed as it comes; Return once it has settled.
        sleep 1
        keys "Select Files" Return
        # Keys go to the editor again once the dialog has gone.
        for _ in $(seq 1 100); do xwininfo -root -tree | grep -qF '"Select Files": (' || break; sleep 0.1; done
        sleep 0.5
        # Back in the editor: up past "备注" to "当前价值", whose Enter saves.
        keys Cubbyhold shift+Tab shift+Tab
        # The file is in once the editor lists it: saving now attaches it.
        for _ in $(seq 1 100); do
            [ "$(photo_pixels || echo 0)" -ge 1000 ] && break
            sleep 0.1
        done
        keys Cubbyhold Return
        wait_for_log "$log" "answered attach_files: ok"
    fi
    "$x11_window" quit Cubbyhold || fail "could not type Ctrl+Q"
    wait_for_exit; status=$?
    [ "$status" -eq 0 ] || fail "Ctrl+Q ended the program with status $status"
fi

# Started again: the row shows the photo.
start "$home" "$log.2"
if wait_for_first_answer "$log.2"; then
    keys Cubbyhold p w Return
    wait_for_log "$log.2" "answered get_dashboard: ok"
    keys Cubbyhold Tab Tab Return
    wait_for_log "$log.2" "answered get_main_photos: ok"
    # The row's 40 px square, at least.
    shown=$(measure_until 1200 20 photo_pixels) || fail "no photo in the row after restarting ($shown pixels of it)"
    "$x11_window" quit Cubbyhold || fail "could not type Ctrl+Q"
    wait_for_exit
fi
pid=""

answers=$(printf '%s\n' '{"cmd":"unlock","args":{"password":"pw"}}' '{"cmd":"list_stored_files"}' | "$driver" --data-dir "$data")
printf '%s\n' "$answers" | sed -n 2p | grep -q '"name":"radio.png"' || fail "the core holds no radio.png: $answers"
finish
