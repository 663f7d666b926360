#!/usr/bin/env bash
# Closing the real window over typing not yet saved (run inside xvfb-run): Ctrl+W
# and the close button ask first; "继续编辑" keeps the window and the text, "放弃"
# closes it without saving. With nothing typed the window closes at once.
#
#   unsaved_close_test.sh STOWAGE DRIVER X11_WINDOW_TOOL
set -uo pipefail

stowage=$1 driver=$2 x11_window=$3
source "$(dirname "$0")/window_lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
home=$work/home
data=$(data_dir_of "$home")
log=$work/window.log
mkdir -p "$home"

echo '{"cmd":"setup_master_password","args":{"password":"pw"}}' | "$driver" --data-dir "$data" | grep -q '"ok"' ||
    { fail "the driver could not set up the data"; finish; }

keys() { "$x11_window" keys Cubbyhold "$@" || { fail "could not type: $*"; return 1; }; }
dialog_keys() { "$x11_window" keys 未保存的修改 "$@" || { fail "no question to answer with $*"; return 1; }; }
still_running() {  # WHAT
    sleep 1
    kill -0 "$pid" 2>/dev/null || { fail "$1 closed the window"; return 1; }
}

# The window closes at once while the editor holds nothing new.
start "$home" "$log"
if wait_for_first_answer "$log" && keys p w Return && wait_for_log "$log" "answered get_dashboard: ok"; then
    keys ctrl+w
    wait_for_exit; status=$?
    [ "$status" -eq 0 ] || fail "Ctrl+W with nothing typed ended the program with status $status"
    grep -q "closing: the page has nothing unsaved" "$log" || fail "the window did not ask the page"
fi

start "$home" "$log.2"
# The sidebar's "物品", then past "设置", "锁定", "生成报告" and "导出 CSV" to "添加物品"; a name typed.
if wait_for_first_answer "$log.2" && keys p w Return && wait_for_log "$log.2" "answered get_dashboard: ok" &&
    keys Tab Tab Return && wait_for_log "$log.2" "answered get_items: ok" &&
    keys Tab Tab Tab Tab Tab Return l a m p; then
    # The window hands keys to the page one after another, each once the last is
    # taken; Ctrl+W is the window's own and would go ahead of the last letters.
    sleep 1
    keys ctrl+w && wait_for_log "$log.2" "closing: the page has unsaved changes" &&
        still_running "Ctrl+W over unsaved typing" &&
        dialog_keys Return && still_running "继续编辑"
    # The close button (the window manager's close request) asks the same.
    "$x11_window" close Cubbyhold || fail "could not send the window a close request"
    wait_for_log "$log.2" "closing: the page has unsaved changes" 2 && still_running "the close button" &&
        dialog_keys alt+d
    wait_for_exit; status=$?
    [ "$status" -eq 0 ] || fail "放弃 ended the program with status $status"
else
    kill -KILL "$pid" 2>/dev/null
fi

stored=$(printf '%s\n' '{"cmd":"unlock","args":{"password":"pw"}}' '{"cmd":"get_items"}' | "$driver" --data-dir "$data")
[ "$(sed -n 2p <<<"$stored")" = '{"ok":[]}' ] || fail "the discarded item was saved: $stored"
finish
