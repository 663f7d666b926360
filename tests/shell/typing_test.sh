#!/usr/bin/env bash
# Number fields typed key by key into the real program's window (run inside
# xvfb-run): real X key events reach WebKitGTK, the page stores what it
# understood, and the driver reads the stored result back afterwards.
#
#   typing_test.sh STOWAGE DRIVER X11_WINDOW_TOOL
set -uo pipefail

stowage=$1 driver=$2 x11_window=$3
work=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT

# Test-environment settings for Xvfb (no GPU); the program never sets these.
export GSK_RENDERER=cairo WEBKIT_DISABLE_COMPOSITING_MODE=1
# The shell's debug log says when each page call has been answered.
export G_MESSAGES_DEBUG=stowage
unset XDG_DATA_HOME WAYLAND_DISPLAY

home=$work/home
data=$home/.local/share/app.cubbyhold.Cubbyhold
log=$work/stowage.log
mkdir -p "$home"

die() {
    echo "FAIL: $*" >&2
    echo "--- program log:" >&2
    cat "$log" >&2
    exit 1
}

# Waits until the page's call CMD has been answered N times in all.
answered() {  # CMD N
    for _ in $(seq 1 600); do
        [ "$(grep -c "answered $1: ok" "$log")" -ge "$2" ] && return 0
        kill -0 "$pid" 2>/dev/null || die "the program ended while waiting for $1"
        sleep 0.1
    done
    die "$1 was not answered $2 time(s) within 60 s"
}

keys() { "$x11_window" keys Cubbyhold "$@" || die "could not type: $*"; }

# The same master password as a user made it earlier, so the window opens on the unlock form.
echo '{"cmd":"setup_master_password","args":{"password":"pw"}}' | "$driver" --data-dir "$data" >/dev/null \
    || die "the driver could not set up the data"

HOME=$home "$stowage" >"$log" 2>&1 &
pid=$!
answered check_has_master_password 1

# The password field has the focus: type, Enter.
keys p w Return
answered get_dashboard 1

# Sidebar: the first stop is "仪表盘", the next "物品".
keys Tab Tab Return
answered get_items 1

# Past "设置", "锁定", "生成报告" and "导出 CSV" to "添加物品"; the editor opens with the name field focused.
# Name; category "其他" replaced by one of the user's own; status; location; quantity: "1" emptied,
# then "3"; price ".5"; the purchase date as eight digits, year first, moving on by itself; Enter saves.
keys Tab Tab Tab Tab Tab Return l a m p Tab End BackSpace BackSpace t o y s Tab Tab a t t i c Tab End BackSpace 3 Tab . 5 \
    Tab 2 0 2 4 0 3 1 5 Return
answered get_items 2

# Focus is back on "添加物品": a second item, typed into the category while it suggests "toys",
# its price written with a thousands separator, saved by Enter.
keys Return b i g Tab End BackSpace BackSpace t o Tab Tab Tab End BackSpace 2 Tab 1 comma 2 9 9 . 5 Return
answered get_items 3

# Back over "导出 CSV", "生成报告" and "锁定" to "设置"; then past "锁定" to the minutes: Backspace, "10", save.
# The settings page's own reading follows every one made before it.
read=$(grep -c "answered get_settings: ok" "$log")
keys shift+Tab shift+Tab shift+Tab shift+Tab Return
answered get_settings $((read + 1))
keys Tab Tab End BackSpace 1 0 Tab Tab Tab Tab Return
answered save_settings 1

"$x11_window" quit Cubbyhold || die "could not type Ctrl+Q"
for _ in $(seq 1 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && die "the program did not quit"
pid=""

answers=$(printf '%s\n' \
    '{"cmd":"unlock","args":{"password":"pw"}}' '{"cmd":"get_items"}' '{"cmd":"get_settings"}' \
    | "$driver" --data-dir "$data")
# One compact JSON object per item and per answer line; the values read here are plain numbers.
item() { printf '%s\n' "$answers" | sed -n 2p | grep -o "{[^{}]*\"name\":\"$1\"[^{}]*}"; }
value() { sed -n "s/.*\"$1\":\([^,}]*\).*/\1/p"; }
text() { sed -n "s/.*\"$1\":\"\([^\"]*\)\".*/\1/p"; }
summary="lamp $(item lamp | value quantity) $(item lamp | value purchase_price) $(item lamp | text category) $(item lamp | text location)"
summary+=" $(item lamp | text purchase_date)"
summary+=", big $(item big | value quantity) $(item big | value purchase_price) $(item big | text category)"
summary+=", minutes $(printf '%s\n' "$answers" | sed -n 3p | value auto_lock_minutes)"
expected="lamp 3 0.5 toys attic 2024-03-15, big 2 1299.5 to, minutes 10"
[ "$summary" = "$expected" ] || die "stored $summary, expected $expected"
echo "typing test passed"
