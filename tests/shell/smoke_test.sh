#!/usr/bin/env bash
# The real program under a display (run inside xvfb-run): first start with an
# empty home, the page's first call answered by the core, a painted window, a
# real close and Ctrl+Q; then the fatal start-up failures.
#
#   smoke_test.sh STOWAGE X11_WINDOW_TOOL OUTPUT_DIR
set -uo pipefail

stowage=$1 x11_window=$2 out=$3
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/window_lib.sh"

colours_of_window() {  # PNG
    import -window Cubbyhold "$1" 2>/dev/null && convert "$1" -format '%k' info:
}

# --- First start: empty home, page shown, closed like a window manager does.
home=$work/first
mkdir -p "$home"
start "$home" "$work/first.log"
if wait_for_first_answer "$work/first.log"; then
    data=$(data_dir_of "$home")
    [ -f "$data/stowage.db" ] || fail "stowage.db was not created"
    [ "$(stat -c %a "$data")" = 700 ] || fail "data directory mode is $(stat -c %a "$data"), not 700"

    measure_until 2 30 colours_of_window "$out/smoke-screenshot.png" >/dev/null ||
        fail "the window stayed blank (screenshot in $out/smoke-screenshot.png)"

    "$x11_window" close Cubbyhold || fail "could not send the window a close request"
    wait_for_exit; status=$?
    [ "$status" -eq 0 ] || fail "closing the window ended the program with status $status"
    [ ! -e "$data/stowage.db-wal" ] || fail "the database was left open at exit: its log is still beside it"
else
    kill -KILL "$pid" 2>/dev/null
fi

# --- Second start on the same data: Ctrl+Q quits.
start "$home" "$work/second.log"
if wait_for_first_answer "$work/second.log"; then
    "$x11_window" quit Cubbyhold || fail "could not type Ctrl+Q"
    wait_for_exit; status=$?
    [ "$status" -eq 0 ] || fail "Ctrl+Q ended the program with status $status"
else
    kill -KILL "$pid" 2>/dev/null
fi

# --- Fatal start-up failures: message and cause on stderr, the same in a
# dialog when there is a display, non-zero status, data untouched.
expect_fatal() {  # NAME EXPECTED_STATUS ("nonzero" or a number) MESSAGE HOME [env args...]
    local name=$1 expected=$2 message=$3 home=$4
    shift 4
    env "$@" HOME="$home" timeout 60 "$stowage" >"$work/$name.out" 2>"$work/$name.err" &
    local run=$!
    if [ "$expected" = nonzero ]; then
        local shown=1
        for _ in $(seq 1 300); do
            "$x11_window" close "Cubbyhold 无法启动" 2>/dev/null && { shown=0; break; }
            kill -0 "$run" 2>/dev/null || break
            sleep 0.2
        done
        [ "$shown" -eq 0 ] || fail "$name: no dialog told the user"
    fi
    wait "$run"
    local status=$?
    if [ "$expected" = nonzero ]; then
        { [ "$status" -ne 0 ] && [ "$status" -ne 124 ]; } || fail "$name: status $status"
    else
        [ "$status" -eq "$expected" ] || fail "$name: status $status, expected $expected"
    fi
    grep -q "^$message: ." "$work/$name.err" || { fail "$name: no \"$message: <cause>\" on stderr"; cat "$work/$name.err" >&2; }
}

home=$work/corrupt
data=$(data_dir_of "$home")
mkdir -p "$data"
{ echo "not a database, but someone's notes"; head -c 4096 /dev/urandom; } >"$data/stowage.db"
cp "$data/stowage.db" "$work/corrupt.orig"
expect_fatal corrupt nonzero "数据库初始化失败" "$home"
cmp -s "$data/stowage.db" "$work/corrupt.orig" || fail "corrupt: the file was changed"

home=$work/blocked
mkdir -p "$home/.local/share"
echo "a file where the data directory belongs" >"$(data_dir_of "$home")"
expect_fatal blocked nonzero "数据库初始化失败" "$home"

mkdir -p "$work/nodisplay"
expect_fatal no-display 101 "运行应用时出错" "$work/nodisplay" -u DISPLAY GDK_BACKEND=x11
[ ! -e "$(data_dir_of "$work/nodisplay")" ] || fail "no-display: data directory created without a window"

finish
