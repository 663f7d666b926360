#!/usr/bin/env bash
# One process per data directory (run inside xvfb-run): with the window
# running, a second start without a session bus and the driver are turned
# away with the start-up diagnostic and change nothing; after the window is
# killed its lock no longer blocks; on a session bus a second start hands
# over to the running window and ends with status 0.
#
#   single_instance_test.sh STOWAGE DRIVER X11_WINDOW_TOOL
set -uo pipefail

stowage=$1 driver=$2 x11_window=$3
source "$(dirname "$0")/window_lib.sh"

if [ "${4:-}" = --on-bus ]; then
    # Runs again under dbus-run-session, with its own private bus.
    work=$5
    home=$work/bus-home
    mkdir -p "$home"
    start "$home" "$work/bus-first.log"
    if wait_for_first_answer "$work/bus-first.log"; then
        HOME=$home timeout 60 "$stowage" >"$work/bus-second.out" 2>&1
        status=$?
        [ "$status" -eq 0 ] || { fail "on a bus: second start ended with status $status"; cat "$work/bus-second.out" >&2; }
        wait_for_log "$work/bus-first.log" "activated again: presenting the window"
        kill -0 "$pid" 2>/dev/null || fail "on a bus: the first window went away"
        grep -q "answered" "$work/bus-second.out" && fail "on a bus: the second start served the page itself"
    fi
    kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
    finish
    exit
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# No session bus: none in the environment, none at the runtime directory.
unset DBUS_SESSION_BUS_ADDRESS
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

home=$work/home
mkdir -p "$home"
data=$(data_dir_of "$home")
busy="数据库初始化失败: 数据目录 $data 正被另一个正在运行的 Cubbyhold 使用"

start "$home" "$work/first.log"
if wait_for_first_answer "$work/first.log"; then
    db_before=$(sha256sum <"$data/stowage.db")

    HOME=$home timeout 60 "$stowage" >"$work/second.out" 2>"$work/second.err" &
    second=$!
    # The refusal is also shown in a dialog; the user closes it.
    for _ in $(seq 1 300); do
        "$x11_window" close "Cubbyhold 无法启动" 2>/dev/null && break
        kill -0 "$second" 2>/dev/null || { fail "second start: no dialog"; break; }
        sleep 0.2
    done
    wait "$second"
    status=$?
    { [ "$status" -ne 0 ] && [ "$status" -ne 124 ]; } || fail "second start: status $status"
    grep -qxF "$busy" "$work/second.err" || { fail "second start: no \"$busy\""; cat "$work/second.err" >&2; }

    echo '{"cmd":"check_has_master_password"}' | "$driver" --data-dir "$data" >"$work/driver.out" 2>"$work/driver.err"
    status=$?
    [ "$status" -ne 0 ] || fail "driver: status 0 while the window runs"
    [ "$(cat "$work/driver.err")" = "$busy" ] || { fail "driver: unexpected diagnostic"; cat "$work/driver.err" >&2; }
    [ ! -s "$work/driver.out" ] || fail "driver: answered a call while the window runs"

    kill -0 "$pid" 2>/dev/null || fail "the first window ended"
    [ "$(sha256sum <"$data/stowage.db")" = "$db_before" ] || fail "the database changed"

    # Killed outright, the window leaves its lock file but no lock.
    kill -KILL "$pid"; wait "$pid" 2>/dev/null
    [ -e "$data/stowage.lock" ] || fail "no lock file in the data directory"
    out=$(echo '{"cmd":"check_has_master_password"}' | "$driver" --data-dir "$data" 2>&1)
    [ "$out" = '{"ok":false}' ] || fail "driver after the kill: $out"
    start "$home" "$work/restart.log"
    wait_for_first_answer "$work/restart.log"
fi
kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null

# A private bus that starts no services: nothing outlives the test.
dbus-run-session --config-file="$(dirname "$0")/private_bus.conf" -- "$0" "$stowage" "$driver" "$x11_window" --on-bus "$work" ||
    failures=$((failures + 1))
finish
