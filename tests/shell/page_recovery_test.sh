#!/usr/bin/env bash
# The page's web process killed under a running window (run inside
# xvfb-run): the core is locked, the page loads again and calls the core;
# the third death within a minute leaves a message instead of a reload loop.
# A user on "物品" when it dies unlocks, key by key, into "物品" again.
#
#   page_recovery_test.sh STOWAGE DRIVER X11_WINDOW_TOOL
set -uo pipefail

stowage=$1 driver=$2 x11_window=$3
source "$(dirname "$0")/window_lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The window's web process: a descendant (the sandbox may sit between).
web_process_of() {  # PID
    local children
    children=$(ps -o pid= --ppid "$1")
    for child in $children; do
        # A web process killed before is a zombie until the window reaps it.
        [ "$(ps -o comm= -p "$child")" = WebKitWebProces ] && [[ "$(ps -o stat= -p "$child")" != Z* ]] &&
            { echo "$child"; return 0; }
        web_process_of "$child" && return 0
    done
    return 1
}

kill_web_process() {
    local web
    web=$(web_process_of "$pid") || { fail "no web process under the window"; return 1; }
    kill -KILL "$web"
}

home=$work/home
mkdir -p "$home"
start "$home" "$work/window.log"
if wait_for_first_answer "$work/window.log"; then
    kill_web_process
    wait_for_log "$work/window.log" "locked the core after the page's process ended: ok" &&
        wait_for_log "$work/window.log" "answered check_has_master_password: ok" 2
    # The lock is queued before the page loads again, so it is answered first.
    lock_line=$(grep -n "locked the core after" "$work/window.log" | head -1 | cut -d: -f1)
    reload_line=$(grep -n "answered check_has_master_password" "$work/window.log" | sed -n 2p | cut -d: -f1)
    [ "${lock_line:-0}" -gt 0 ] && [ "${lock_line:-0}" -lt "${reload_line:-0}" ] ||
        fail "the reloaded page called the core before the lock"

    kill_web_process
    wait_for_log "$work/window.log" "answered check_has_master_password: ok" 3
    kill_web_process
    wait_for_log "$work/window.log" "页面在一分钟内连续三次意外退出"
    sleep 2
    [ "$(grep -c "answered check_has_master_password" "$work/window.log")" -eq 3 ] ||
        fail "the page was loaded again after the third death"
    kill -0 "$pid" 2>/dev/null || fail "the window ended after the third death"
fi
kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null

keys() { "$x11_window" keys Cubbyhold "$@" || { fail "could not type $*"; return 1; }; }
home=$work/user
log=$work/items.log
echo '{"cmd":"setup_master_password","args":{"password":"pw"}}' | "$driver" --data-dir "$(data_dir_of "$home")" |
    grep -q '"ok"' || fail "the driver could not set up the master password"
start "$home" "$log"
# The password field has the focus; after unlocking the sidebar's first stop is "仪表盘", the next "物品".
if wait_for_first_answer "$log" && keys p w Return && wait_for_log "$log" "answered get_dashboard: ok" &&
    keys Tab Tab Return && wait_for_log "$log" "answered get_items: ok" && kill_web_process &&
    wait_for_log "$log" "answered check_has_master_password: ok" 2 && keys p w Return &&
    wait_for_log "$log" "answered unlock: ok" 2 &&
    wait_for_log "$log" "answered get_\(items\|dashboard\): ok" 3; then
    [ "$(grep -c "answered get_dashboard" "$log")" -eq 1 ] && [ "$(grep -c "answered get_items" "$log")" -eq 2 ] ||
        fail "unlocking after the web process died did not return to 物品"
fi
kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
finish
