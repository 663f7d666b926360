#!/usr/bin/env bash
# The real window locks when the desktop does (run inside xvfb-run and
# dbus-run-session): a screen saver's ActiveChanged(true) on the session bus
# and logind's PrepareForSleep(true) on a private system bus each lock the
# core and bring the page to its unlock form, where the password typed into
# the window unlocks again. The false signals change nothing. Without any bus
# the program starts and unlocks as always.
#
#   session_lock_test.sh STOWAGE X11_WINDOW_TOOL BUS_SIGNAL_TOOL DRIVER
set -uo pipefail

stowage=$1 x11_window=$2 bus_signal=$3 driver=$4
work=$(mktemp -d)
system_bus=""
pid=""
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    [ -n "$system_bus" ] && kill "$system_bus" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Test-environment settings for Xvfb (no GPU); the program never sets these.
export GSK_RENDERER=cairo WEBKIT_DISABLE_COMPOSITING_MODE=1
# The shell's debug log says when a call has been answered.
export G_MESSAGES_DEBUG=stowage
unset XDG_DATA_HOME WAYLAND_DISPLAY

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { echo "run me inside dbus-run-session" >&2; exit 1; }

# A private system bus, reached the way GLib always allows: DBUS_SYSTEM_BUS_ADDRESS.
dbus-daemon --config-file="$(dirname "$0")/private_bus.conf" --nofork --print-address=3 3>"$work/system-bus" &
system_bus=$!
for _ in $(seq 1 100); do [ -s "$work/system-bus" ] && break; sleep 0.1; done
export DBUS_SYSTEM_BUS_ADDRESS=$(head -n1 "$work/system-bus")
[ -n "$DBUS_SYSTEM_BUS_ADDRESS" ] || { echo "the private system bus did not start" >&2; exit 1; }

# A master password "pw", made before the window starts.
home=$work/home
data=$home/.local/share/app.cubbyhold.Cubbyhold
echo '{"cmd":"setup_master_password","args":{"password":"pw"}}' | "$driver" --data-dir "$data" | grep -q '"ok"' ||
    { echo "could not set up the master password" >&2; exit 1; }

log=$work/stowage.log
count() { grep -c "$1" "$log"; }

# Waits until the log holds at least N lines matching PATTERN.
wait_for() {  # PATTERN N WHAT
    for _ in $(seq 1 600); do
        [ "$(count "$1")" -ge "$2" ] && return 0
        kill -0 "$pid" 2>/dev/null || { fail "the program ended while waiting for $3"; cat "$log" >&2; return 1; }
        sleep 0.1
    done
    fail "no $3 within 60 s"; cat "$log" >&2; return 1
}

# Types the password into the unlock form as a user would: the form comes up
# with its password field focused; the password, Enter.
unlocks=0
unlock_by_typing() {  # WHAT
    "$x11_window" keys Cubbyhold p w Return || { fail "could not type into the window"; return 1; }
    unlocks=$((unlocks + 1))
    wait_for "answered unlock: ok" "$unlocks" "unlock after $1" &&
        wait_for "answered get_dashboard: ok" "$unlocks" "the dashboard after $1"
}

# The unlock form is drawn: keys typed into a window not yet shown are lost.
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

# Closes the window as a window manager does; the program must end with 0.
stop() {  # WHAT
    "$x11_window" close Cubbyhold || fail "could not close the window after $1"
    for _ in $(seq 1 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    local status=$?
    [ "$status" -eq 0 ] || { fail "closing the window after $1 ended the program with status $status"; cat "$log" >&2; }
    pid=""
}

start
if wait_for "answered check_has_master_password: ok" 1 "the page's first call" && wait_for_window &&
    unlock_by_typing "the start"; then
    locks=0
    while read -r bus name path interface member; do
        # false first, from the same sender, so it has been handled by the time
        # the true one has: only one lock may follow.
        "$bus_signal" "$bus" "$name" "$path" "$interface" "$member" false true ||
            { fail "$member from $name could not be sent"; continue; }
        locks=$((locks + 1))
        wait_for "locked the core: ok" "$locks" "lock on $name's $member" || continue
        [ "$(count "locked the core")" -eq "$locks" ] || fail "$member(false) from $name locked as well"
        # On the main layout these keys unlock nothing: the unlock form must be up.
        unlock_by_typing "$name's $member" || continue
    done <<'EOF'
session org.freedesktop.ScreenSaver /org/freedesktop/ScreenSaver org.freedesktop.ScreenSaver ActiveChanged
session org.gnome.ScreenSaver /org/gnome/ScreenSaver org.gnome.ScreenSaver ActiveChanged
system org.freedesktop.login1 /org/freedesktop/login1 org.freedesktop.login1.Manager PrepareForSleep
EOF
    # Only the service's owner is believed: the same signal from anyone else is ignored.
    "$bus_signal" session org.example.NotAScreenSaver /org/freedesktop/ScreenSaver org.freedesktop.ScreenSaver \
        ActiveChanged true || fail "the stray signal could not be sent"
    "$bus_signal" session org.freedesktop.ScreenSaver /org/freedesktop/ScreenSaver org.freedesktop.ScreenSaver \
        ActiveChanged true || fail "the last signal could not be sent"
    if wait_for "locked the core: ok" $((locks + 1)) "the last lock"; then
        [ "$(count "locked the core")" -eq $((locks + 1)) ] || fail "a signal from another sender locked"
    fi
fi
stop "the signals"

# Neither bus reachable: the program starts and unlocks as before. GTK_A11Y:
# the accessibility bus the first run started on this display would be reached
# through the display alone, which no desktop without a session bus offers.
unlocks=0
start -u DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/no-system-bus GTK_A11Y=none
wait_for "answered check_has_master_password: ok" 1 "the first call without a bus" && wait_for_window &&
    unlock_by_typing "a start without a bus"
stop "a start without a bus"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "session lock test passed"
