# Shared by the window's shell tests (sourced): start the program with a
# home of its own, wait for the page's first answered call, wait for the end.
# The shell's debug log says when a page call has been answered.

# Test-environment settings for Xvfb (no GPU); the program never sets these.
export GSK_RENDERER=cairo WEBKIT_DISABLE_COMPOSITING_MODE=1
export G_MESSAGES_DEBUG=stowage
unset XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME XDG_CONFIG_HOME WAYLAND_DISPLAY

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "passed"
}
data_dir_of() { echo "$1/.local/share/app.cubbyhold.Cubbyhold"; }

pid=""
start() {  # HOME LOG
    HOME=$1 "$stowage" >"$2" 2>&1 &
    pid=$!
}

# Waits until LOG holds PATTERN COUNT times (default once) while the program runs.
wait_for_log() {  # LOG PATTERN [COUNT]
    local count=${3:-1}
    for _ in $(seq 1 600); do
        [ "$(grep -c -- "$2" "$1")" -ge "$count" ] && return 0
        kill -0 "$pid" 2>/dev/null || { fail "the program ended before \"$2\" showed"; cat "$1" >&2; return 1; }
        sleep 0.1
    done
    fail "no \"$2\" within 60 s"; cat "$1" >&2; return 1
}

# Waits until the page has called the core and got its answer.
wait_for_first_answer() {  # LOG
    wait_for_log "$1" "answered check_has_master_password: ok"
}

# Runs MEASURE every 0.2 s for up to SECONDS until it prints a number of at
# least AT_LEAST; prints the last number, and fails if it never got there.
measure_until() {  # AT_LEAST SECONDS MEASURE...
    local at_least=$1 tries=$(($2 * 5)) value=0
    shift 2
    for _ in $(seq 1 "$tries"); do
        value=$("$@" || echo 0)
        [ "${value:-0}" -ge "$at_least" ] && break
        sleep 0.2
    done
    echo "${value:-0}"
    [ "${value:-0}" -ge "$at_least" ]
}

# Exit status of the program, or 124 if it is still running after 20 s.
wait_for_exit() {
    for _ in $(seq 1 200); do
        kill -0 "$pid" 2>/dev/null || { wait "$pid"; return $?; }
        sleep 0.1
    done
    kill -KILL "$pid"; wait "$pid" 2>/dev/null
    return 124
}
