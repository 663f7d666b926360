#!/usr/bin/env bash
# The platform's floor beside the window's targets: a bare WebKitGTK window
# (bare_window: a GTK window with only a view, set up as the product's) and a
# Chromium app window show the same static page, rounds interleaved, medians
# printed. The window's own figures (window_bench.sh) cannot beat these ratios.
# Run under a display:
#
#   xvfb-run -a -s "-screen 0 1280x900x24" bench/floor_bench.sh BUILD_DIR [ROUNDS]
set -euo pipefail

build=$1 rounds=${2:-7}
chromium=${CHROMIUM:-/usr/lib/chromium/chromium}
probe=$build/bench/window_probe bare=$build/bench/bare_window
page=$(realpath "$(dirname "$0")/floor_page.html")
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT

unset WAYLAND_DISPLAY XDG_DATA_HOME GSK_RENDERER WEBKIT_DISABLE_COMPOSITING_MODE
accent=ff9500 title=Floor

descendants() { echo "$1"; local c; for c in $(pgrep -P "$1" || true); do descendants "$c"; done; }
pss_tree() {
    local total=0 p
    for p in $(descendants "$1"); do
        total=$((total + $(awk '/^Pss:/ {print $2}' "/proc/$p/smaps_rollup" 2>/dev/null || echo 0)))
    done
    echo "$total"
}

# One round, the steps of window_bench.sh's up to the unlock: start, type,
# Enter, then memory. Prints: LABEL exec_ms enter_ms pss_kib.
round() {  # LABEL COMMAND...
    local label=$1; shift
    local out pid enter pss
    out=$("$probe" launch "$title" "$accent" -- "$@") || return 1
    pid=${out#* }
    pids+=("$pid")
    "$probe" settle "$title" >/dev/null
    "$probe" type "$title" benchpass
    "$probe" settle "$title" >/dev/null
    enter=$("$probe" key "$title" Return)
    "$probe" settle "$title" >/dev/null
    pss=$(pss_tree "$pid")
    kill "$pid"
    while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
    sleep 1
    [ "$enter" != timeout ] || { echo "$label: no change after Enter, round repeated" >&2; return 1; }
    echo "$label ${out% *} $enter $pss"
}

bare_round() { HOME=$work/home-$RANDOM round "${1:-bare}" "$bare" "$title" "$page"; }
bare_cairo_round() { GSK_RENDERER=cairo bare_round bare-cairo; }
chromium_round() {
    round chromium "$chromium" --app="file://$page" --user-data-dir="$work/profile-$RANDOM" \
        --window-size=960,680 --no-first-run --no-default-browser-check --no-sandbox --test-type --disable-gpu \
        --disable-background-networking --disable-component-update --password-store=basic
}

results=$work/results
for _ in $(seq "$rounds"); do
    for kind in bare_round bare_cairo_round chromium_round; do
        for _ in 1 2 3; do "$kind" >>"$results" && break; done
    done
done

median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
col() { awk -v l="$1" -v c="$2" '$1 == l {print $c}' "$results" | median; }
rounds_of() { awk -v l="$1" '$1 == l' "$results" 2>/dev/null | wc -l; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
echo "the floor: a bare WebKitGTK window against a Chromium app window, one static page (median of up to $rounds interleaved rounds)"
printf '  %-40s %10s %10s %7s %s\n' figure bare chromium ratio "the window's target"
row() {  # LABEL COLUMN TARGET UNIT WINDOW_LABEL
    local n_w n_c w c
    n_w=$(rounds_of "$5") n_c=$(rounds_of chromium)
    if ((n_w == 0 || n_c == 0)); then
        printf '  %-40s no rounds (%s: %d, chromium: %d)\n' "$1" "$5" "$n_w" "$n_c"
        return
    fi
    w=$(col "$5" "$2") c=$(col chromium "$2")
    printf '  %-40s %8s%s %8s%s %7s <= %s\n' "$1" "$w" "$4" "$c" "$4" "$(ratio "$w" "$c")" "$3"
}
for label in bare bare-cairo; do
    echo "  $label:"
    row "exec -> page painted" 2 0.8 ms "$label"
    row "Enter -> first change" 3 1.2 ms "$label"
    row "PSS of all processes" 4 0.6 K "$label"
done
echo "  every round (label exec_ms enter_ms pss_kib):"
sed 's/^/    /' "$results"
