#!/usr/bin/env bash
# The window's figures beside the same page in a Chromium app window
# (chromium --app= via stowage-devserver), rounds interleaved, medians printed,
# and beside them the floor: a bare WebKitGTK window (bare_window) showing a
# static page, which holds none of the window's own work. All are measured
# from the outside by window_probe (X pixels and XTEST), so no program carries
# a measuring hook. Run under a display:
#
#   xvfb-run -a -s "-screen 0 1280x900x24" bench/window_bench.sh BUILD_DIR [ITEMS] [ROUNDS]
set -euo pipefail

build=$1 items=${2:-10000} rounds=${3:-5}
chromium=${CHROMIUM:-/usr/lib/chromium/chromium}
stowage=$build/src/shell/stowage devserver=$build/src/tools/devserver/stowage-devserver
driver=$build/src/tools/driver/stowage-driver probe=$build/bench/window_probe
webkit_parse=$build/bench/webkit_parse bare=$build/bench/bare_window
floor_page=$(realpath "$(dirname "$0")/floor_page.html")
work=$(mktemp -d)
pids=()  # the programs still running, for the exit trap
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
forget() { local keep=() p; for p in "${pids[@]}"; do [ "$p" = "$1" ] || keep+=("$p"); done; pids=("${keep[@]}"); }
# Stops a program that is not this shell's child: waits until it and its
# window are gone, so that the next round starts on a quiet machine.
stop() {
    kill "$1" 2>/dev/null || true
    while kill -0 "$1" 2>/dev/null; do sleep 0.1; done
    forget "$1"
    sleep 1
}
# A probe that failed without saying "timeout" prints nothing; such a round
# must not shift the columns of the results.
is_ms() { [[ $1 =~ ^[0-9]+(\.[0-9]+)?$ ]]; }

# The window runs as shipped: no renderer settings from the environment, so
# GTK and WebKit choose as they would on a user's desktop.
unset WAYLAND_DISPLAY XDG_DATA_HOME GSK_RENDERER WEBKIT_DISABLE_COMPOSITING_MODE
password=benchpass
accent=ff9500        # the lock screen's icon and button: it is painted once they are
sidebar=f5f5f7       # the main view's sidebar: unlocked once it covers most of its 200x680
status_green=34c759  # the badge of "在用": rows are on screen once it is
items_button=(100 130)  # the sidebar's "物品", in page pixels

# One data folder with a password and ITEMS items, copied for every start.
seed=$work/seed
"$(dirname "$0")/seed_items.sh" "$driver" "$seed" "$items" "$password"

descendants() { echo "$1"; local c; for c in $(pgrep -P "$1" || true); do descendants "$c"; done; }
# Proportional set size of a process and all its descendants, in KiB.
pss_tree() {
    local total=0 p
    for p in $(descendants "$1"); do
        total=$((total + $(awk '/^Pss:/ {print $2}' "/proc/$p/smaps_rollup" 2>/dev/null || echo 0)))
    done
    echo "$total"
}

# Starts COMMAND, waits for the accent colour in the window TITLE, types the
# password and presses Enter; sets the caller's pid, exec_ms and enter.
launch_and_enter() {  # TITLE COMMAND...
    local title=$1 out; shift
    out=$("$probe" launch "$title" "$accent" -- "$@") || return 1
    pid=${out#* } exec_ms=${out% *}
    pids+=("$pid")
    "$probe" settle "$title" >/dev/null
    "$probe" type "$title" "$password"
    "$probe" settle "$title" >/dev/null
    enter=$("$probe" key "$title" Return)
}

# X Y of the page turned into window pixels, for a window that draws its own
# title bar above its 960x680 page and equal edges around it.
page_origin() {  # TITLE X Y
    xwininfo -name "$1" | awk -v x="$2" -v y="$3" '/Width:/ {w=$2} /Height:/ {h=$2}
        END {edge=(w-960)/2; print x+edge, y+h-680-edge}'
}

# One round: start, unlock with Enter, click "物品", read memory, stop.
# Prints: LABEL exec_ms enter_ms click_ms pss_kib; the PSS also counts the
# process ALSO_PID names (the devserver, which holds the core for Chromium).
# Between steps the probe waits for the window to settle, so that a loaded
# machine does not drop keys typed before the page can take them; a round
# whose unlock still failed prints nothing and fails.
round() {  # LABEL COMMAND...
    local label=$1; shift
    local pid exec_ms enter click pss ok=1
    launch_and_enter Cubbyhold "$@" || return 1
    if "$probe" wait Cubbyhold "$sidebar" 60000 >/dev/null; then
        "$probe" settle Cubbyhold >/dev/null  # the dashboard's figures are in
        local at=("${items_button[@]}")
        [ -n "${FRAMED:-}" ] && at=($(page_origin Cubbyhold "${at[@]}"))
        click=$("$probe" click Cubbyhold "${at[@]}" "$status_green")
        sleep 1
        pss=$(pss_tree "$pid")
        [ -n "${ALSO_PID:-}" ] && pss=$((pss + $(pss_tree "$ALSO_PID")))
    else
        ok=0
    fi
    stop "$pid"
    [ "$ok" = 1 ] || { echo "$label: no unlock (keys lost), round repeated" >&2; return 1; }
    is_ms "$enter" && is_ms "$click" || { echo "$label: a step was not seen, round repeated" >&2; return 1; }
    echo "$label $exec_ms $enter $click $pss"
}

window_round() {
    local home=$work/home-$RANDOM data
    data=$home/.local/share/app.cubbyhold.Cubbyhold
    mkdir -p "$data" && cp "$seed/stowage.db" "$data/"
    HOME=$home FRAMED=1 round "${1:-window}" "$stowage"
}

# The same window with GTK drawing through cairo: under Xvfb GTK's default GL
# runs on Mesa's software rasterizer, which costs memory a desktop's GPU holds.
cairo_round() { GSK_RENDERER=cairo window_round window-cairo; }

# The browser binary itself, not Debian's wrapper script, so that Chromium's
# start is not charged for the wrapper. --test-type hides the bar that
# --no-sandbox (needed as root) would put above the page and shift it.
chromium_round() {
    local dir=$work/serve-$RANDOM url
    mkdir -p "$dir" && cp "$seed/stowage.db" "$dir/"
    coproc SERVER { exec "$devserver" --data-dir "$dir"; }
    # Bash unsets SERVER_PID once the server has ended.
    local server=$SERVER_PID
    pids+=("$server")
    read -r url <&"${SERVER[0]}"
    local status=0
    ALSO_PID=$server round chromium "$chromium" --app="$url" --user-data-dir="$work/profile-$RANDOM" \
        --window-size=960,680 --no-first-run --no-default-browser-check --no-sandbox --test-type --disable-gpu \
        --disable-background-networking --disable-component-update --password-store=basic || status=1
    kill "$server"; wait "$server" 2>/dev/null || true
    forget "$server"
    return "$status"
}

# The floor: the window's steps up to the unlock, on a page whose Enter only
# turns it grey. Prints: LABEL exec_ms enter_ms - pss_kib.
bare_round() {
    local label=${1:-bare} pid exec_ms enter pss
    HOME=$work/home-$RANDOM launch_and_enter Floor "$bare" Floor "$floor_page" || return 1
    "$probe" settle Floor >/dev/null
    pss=$(pss_tree "$pid")
    stop "$pid"
    is_ms "$enter" || { echo "$label: no change after Enter, round repeated" >&2; return 1; }
    echo "$label $exec_ms $enter - $pss"
}
bare_cairo_round() { GSK_RENDERER=cairo bare_round bare-cairo; }

results=$work/results
for _ in $(seq "$rounds"); do
    for kind in window_round cairo_round chromium_round bare_round bare_cairo_round; do
        for _ in 1 2 3; do "$kind" >>"$results" && break; done
    done
done

median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
col() { awk -v l="$1" -v c="$2" '$1 == l {print $c}' "$results" | median; }
# A kind whose every try failed has no rounds; its rows say so instead of dividing by nothing.
rounds_of() { awk -v l="$1" '$1 == l' "$results" 2>/dev/null | wc -l; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
echo "window against a Chromium app window, $items items (median of up to $rounds interleaved rounds)"
printf '  %-40s %10s %10s %7s %s\n' figure window chromium ratio target
row() {  # LABEL COLUMN TARGET UNIT [WINDOW_LABEL]
    local label=${5:-window} n_w n_c w c
    n_w=$(rounds_of "$label") n_c=$(rounds_of chromium)
    if ((n_w == 0 || n_c == 0)); then
        printf '  %-40s no rounds (%s: %d, chromium: %d)\n' "$1" "$label" "$n_w" "$n_c"
        return
    fi
    w=$(col "$label" "$2") c=$(col chromium "$2")
    printf '  %-40s %8s%s %8s%s %7s <= %s\n' "$1" "$w" "$4" "$c" "$4" "$(ratio "$w" "$c")" "$3"
}
row "exec -> lock screen painted" 2 0.8 ms
row "Enter on unlock -> first change" 3 1.2 ms
row "click 物品 -> rows painted" 4 1.0 ms
row "PSS of all processes, list shown" 5 0.6 K
echo "  the window with GSK_RENDERER=cairo, against the same Chromium rounds:"
row "exec -> lock screen painted" 2 0.8 ms window-cairo
row "Enter on unlock -> first change" 3 1.2 ms window-cairo
row "click 物品 -> rows painted" 4 1.0 ms window-cairo
row "PSS of all processes, list shown" 5 0.6 K window-cairo
echo "  the floor: a bare WebKitGTK window, none of the window's own work, against the same Chromium rounds:"
row "exec -> page painted" 2 0.8 ms bare
row "Enter -> first change" 3 1.2 ms bare
row "PSS of all processes" 5 0.6 K bare
echo "  the same with GSK_RENDERER=cairo:"
row "exec -> page painted" 2 0.8 ms bare-cairo
row "Enter -> first change" 3 1.2 ms bare-cairo
row "PSS of all processes" 5 0.6 K bare-cairo

# The list's floor in the window's own engine: JSON.parse of the same get_items
# answer text in a WebKitGTK page (the window's page itself has no hook).
answer=$work/answer.json
printf '%s\n' "{\"cmd\":\"unlock\",\"args\":{\"password\":\"$password\"}}" '{"cmd":"get_items"}' |
    "$driver" --data-dir "$seed" | tail -1 | sed -e 's/^{"ok"://' -e 's/}$//' >"$answer"
parse= first_parse=
read -r parse first_parse < <("$webkit_parse" "$answer" 7 2>"$work/parse.err") || true
if ! is_ms "$parse"; then
    echo "  webkit_parse gave no figure: the click is not compared with the parse"
    cat "$work/parse.err" >&2
    labels=()
else
    echo "  click against JSON.parse of the same $(stat -c %s "$answer")-byte answer in a WebKitGTK page:"
    printf '  %-40s %10s %10s %7s %s\n' figure click parse ratio target
    labels=(window window-cairo)
fi
for label in "${labels[@]}"; do
    if (($(rounds_of "$label") == 0)); then
        printf '  %-40s no rounds\n' "click 物品 -> rows painted, $label"
        continue
    fi
    click=$(col "$label" 4)
    printf '  %-40s %8sms %8sms %7s <= 3\n' "click 物品 -> rows painted, $label" "$click" "$parse" "$(ratio "$click" "$parse")"
done
# The window's page takes each answer once; the first of the parses above is
# the nearer floor for that, and with the core's query under it, it shows how
# much of the target is left for moving the answer and drawing the rows.
((${#labels[@]} == 0)) || echo "  the first of those parses: ${first_parse} ms ($(ratio "$first_parse" "$parse") of the median)"
echo "  every round (label exec_ms enter_ms click_ms pss_kib; the floor's rounds have no click):"
sed 's/^/    /' "$results"
