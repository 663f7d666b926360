#!/usr/bin/env bash
# The real window tells the desktop of warranties about to end (run inside
# xvfb-run and dbus-run-session with a private session bus): after the unlock,
# one notification through the application, naming the item, which a monitor
# of the bus sees; a second start on the same day sends none. Without a bus the
# program starts and unlocks as always and nothing is sent.
#
#   warranty_notification_test.sh STOWAGE X11_WINDOW_TOOL DRIVER
set -uo pipefail

stowage=$1 x11_window=$2 driver=$3
work=$(mktemp -d)
pid=""
monitor=""
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    [ -n "$monitor" ] && kill "$monitor" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Test-environment settings for Xvfb (no GPU); the program never sets these.
export GSK_RENDERER=cairo WEBKIT_DISABLE_COMPOSITING_MODE=1
export G_MESSAGES_DEBUG=stowage
unset XDG_DATA_HOME WAYLAND_DISPLAY

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { echo "run me inside dbus-run-session" >&2; exit 1; }

# A master password and one item whose warranty ends in three days, one that ended long ago.
home=$work/home
data=$home/.local/share/app.cubbyhold.Cubbyhold
soon=$(date -d '+3 days' +%F)
printf '%s\n' '{"cmd":"setup_master_password","args":{"password":"pw"}}' \
    "{\"cmd\":\"create_item\",\"args\":{\"req\":{\"name\":\"降噪耳机\",\"warranty_date\":\"$soon\"}}}" \
    '{"cmd":"create_item","args":{"req":{"name":"旧台灯","warranty_date":"2001-01-01"}}}' |
    "$driver" --data-dir "$data" | grep -c '"ok"' | grep -q 3 || { echo "could not set up the data" >&2; exit 1; }

# Every call to a notification service on the bus, whoever owns it.
dbus-monitor --session "interface='org.freedesktop.Notifications'" "interface='org.gtk.Notifications'" \
    "interface='org.freedesktop.portal.Notification'" >"$work/bus.log" 2>&1 &
monitor=$!

log=$work/stowage.log
count() { grep -c "$1" "$log"; }
wait_for() {  # PATTERN N WHAT
    for _ in $(seq 1 600); do
        [ "$(count "$1")" -ge "$2" ] && return 0
        kill -0 "$pid" 2>/dev/null || { fail "the program ended while waiting for $3"; cat "$log" >&2; return 1; }
        sleep 0.1
    done
    fail "no $3 within 60 s"; cat "$log" >&2; return 1
}
wait_for_window() {
    for _ in $(seq 1 150); do
        colours=$(import -window Cubbyhold "$work/window.png" 2>/dev/null && convert "$work/window.png" -format '%k' info:)
        [ "${colours:-0}" -gt 1 ] && return 0
        sleep 0.2
    done
    fail "the window stayed blank"; return 1
}
start() {  # [env args...]
    env "$@" HOME="$home" "$stowage" >"$log" 2>&1 &
    pid=$!
}
stop() {  # WHAT
    "$x11_window" close Cubbyhold || fail "could not close the window after $1"
    for _ in $(seq 1 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=""
}
unlock() {  # WHAT
    wait_for "answered check_has_master_password: ok" 1 "the page's first call $1" && wait_for_window &&
        "$x11_window" keys Cubbyhold p w Return && wait_for "answered unlock: ok" 1 "unlock $1"
}
notifications() { grep -c 'member=\(Notify\|AddNotification\)' "$work/bus.log"; }

start
# The notice's day and then the notification's are noted before the window closes.
if unlock "at the first start" && wait_for "answered desktop:notify: ok" 1 "the notification" &&
    wait_for "answered set_page_state: ok" 2 "the days noted"; then
    for _ in $(seq 1 50); do [ "$(notifications)" -ge 1 ] && break; sleep 0.1; done
    [ "$(notifications)" -eq 1 ] || { fail "the bus saw $(notifications) notifications, not one"; cat "$work/bus.log" >&2; }
    grep -q '降噪耳机' "$work/bus.log" || { fail "the notification does not name the item"; cat "$work/bus.log" >&2; }
    grep -q '旧台灯' "$work/bus.log" && fail "the notification names a warranty that ended long ago"
fi
stop "the first start"

# The same day again: the page has noted that the desktop heard of it.
start
# A notification would be sent as soon as the reminder's reading is answered, so before
# the page calls for anything asked afterwards: the sidebar's "物品" and its list.
if unlock "on the same day" && wait_for "answered get_warranty_due: ok" 2 "the reminder's reading" &&
    "$x11_window" keys Cubbyhold Tab Tab Return && wait_for "answered get_items: ok" 1 "the list after the reading"; then
    [ "$(count "answered desktop:notify")" -eq 0 ] || fail "a second start on the same day notified again"
fi
[ "$(notifications)" -eq 1 ] || fail "the bus saw $(notifications) notifications after the second start"
stop "the second start"

# No bus: nothing to tell, and the program works as ever; the day stays unmarked.
printf '%s\n' '{"cmd":"unlock","args":{"password":"pw"}}' '{"cmd":"set_page_state","args":{"key":"warranty_notified_day","value":""}}' |
    "$driver" --data-dir "$data" >/dev/null
start -u DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/no-system-bus GTK_A11Y=none
if unlock "without a bus" && wait_for "answered desktop:notify: error" 1 "the refused notification"; then
    [ "$(notifications)" -eq 1 ] || fail "a start without a bus reached the bus"
fi
stop "a start without a bus"
stored=$(printf '%s\n' '{"cmd":"unlock","args":{"password":"pw"}}' '{"cmd":"get_page_state"}' | "$driver" --data-dir "$data")
grep -q "\"warranty_notified_day\":\"\"" <<<"$stored" || fail "a refused notification was marked as sent: $stored"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "warranty notification test passed"
