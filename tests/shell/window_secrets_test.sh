#!/usr/bin/env bash
# After the real window locks (the desktop's screen saver says so on the
# session bus), the data key is nowhere in the program's memory, read whole
# through /proc/PID/mem, neither raw nor as Base64. The copies of the typed
# password are counted and printed: those left are in WebKit's own buffers
# (the script message as it came over from the page's process, key events),
# which the program cannot wipe; its own copies are wiped. Run inside xvfb-run
# and dbus-run-session. Exit 77 (skipped) when the search cannot be made.
#
#   window_secrets_test.sh STOWAGE X11_WINDOW_TOOL BUS_SIGNAL_TOOL DRIVER SEARCH_SCRIPT
set -uo pipefail

stowage=$1 x11_window=$2 bus_signal=$3 driver=$4 search=$5
work=$(mktemp -d)
# shellcheck source=window_lib.sh
. "$(dirname "$0")/window_lib.sh"
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT

[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { echo "run me inside dbus-run-session" >&2; exit 1; }

# Random, so that nothing else in memory matches it; hexadecimal, so that
# each character is a key of its own name.
password=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
home=$work/home
data=$(data_dir_of "$home")
log=$work/stowage.log
printf '{"cmd":"setup_master_password","args":{"password":"%s"}}\n' "$password" | "$driver" --data-dir "$data" |
    grep -q '"ok"' || { echo "could not set up the master password" >&2; exit 1; }

# The unlock form is drawn: keys typed into a window not yet shown are lost.
wait_for_window() {
    for _ in $(seq 1 150); do
        colours=$(import -window Cubbyhold "$work/window.png" 2>/dev/null && convert "$work/window.png" -format '%k' info:)
        [ "${colours:-0}" -gt 1 ] && return 0
        sleep 0.2
    done
    fail "the window stayed blank"; return 1
}

start "$home" "$log"
if wait_for_first_answer "$log" && wait_for_window; then
    # shellcheck disable=SC2046 # one argument per character
    "$x11_window" keys Cubbyhold $(grep -o . <<<"$password") Return || fail "could not type into the window"
    if wait_for_log "$log" "answered unlock: ok" && wait_for_log "$log" "answered get_dashboard: ok"; then
        "$bus_signal" session org.freedesktop.ScreenSaver /org/freedesktop/ScreenSaver \
            org.freedesktop.ScreenSaver ActiveChanged true || fail "the screen saver's signal could not be sent"
        if wait_for_log "$log" "locked the core: ok"; then
            /usr/bin/python3 "$search" --pid window "$pid" "$data" "$password"
            case $? in
                0) ;;
                77) exit 77 ;;
                *) fail "the window's memory still holds the data key after lock" ;;
            esac
        fi
    fi
fi
finish
