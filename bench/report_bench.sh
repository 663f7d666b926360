#!/usr/bin/env bash
# The report's PDF from the window beside Chromium's PDF of the same report
# page, on the same seeded inventory in the same run. The window's time runs
# from the start of its print (after the save dialog, the page laid out) to the
# file in place, as its log says; Chromium's is page.pdf() of the laid-out page
# (ui/bench/report-pdf.mjs). Run under a display:
#
#   xvfb-run -a -s "-screen 0 1280x900x24" bench/report_bench.sh BUILD_DIR [ITEMS] [ROUNDS]
set -euo pipefail

build=$(realpath "$1") items=${2:-1000} rounds=${3:-3}
here=$(dirname "$(realpath "$0")")
stowage=$build/src/shell/stowage driver=$build/src/tools/driver/stowage-driver x11=$build/tests/shell/stowage-x11-window
work=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
export GSK_RENDERER=cairo WEBKIT_DISABLE_COMPOSITING_MODE=1 G_MESSAGES_DEBUG=stowage
unset WAYLAND_DISPLAY XDG_DATA_HOME

home=$work/home data=$home/.local/share/app.cubbyhold.Cubbyhold
mkdir -p "$home/文档" "$home/.config"
echo 'XDG_DOCUMENTS_DIR="$HOME/文档"' >"$home/.config/user-dirs.dirs"
"$here/seed_items.sh" "$driver" "$data" "$items" benchpass >/dev/null
made=$(date +%F)
pdf=$home/文档/物品清单-$made.pdf

seconds() { awk -F'[ :]' '{print ($3 * 3600 + $4 * 60 + $5)}' <<<"$1"; }
wait_log() { for _ in $(seq 1 3000); do grep -q -- "$2" "$1" && return 0; sleep 0.1; done; echo "no \"$2\"" >&2; return 1; }
# Retried while no window of that title exists yet (exit status 1).
press() {
    local rc
    for _ in $(seq 1 300); do
        rc=0; "$x11" keys "$@" 2>/dev/null || rc=$?
        [ "$rc" -ne 1 ] && return 0
        sleep 0.2
    done
    return 1
}

window_ms=()
for r in $(seq 1 "$rounds"); do
    log=$work/window-$r.log
    rm -f "$pdf"
    HOME=$home "$stowage" >"$log" 2>&1 &
    pid=$!
    wait_log "$log" "answered check_has_master_password"
    press Cubbyhold b e n c h p a s s Return
    wait_log "$log" "answered get_dashboard"
    press Cubbyhold Tab Tab Tab Tab Tab Return
    wait_log "$log" "answered get_report_info"
    press "家庭物品清单 $made" Tab Tab Tab Tab Tab Tab Return
    press "保存为 PDF" Return
    wait_log "$log" "answered window:print_report"
    start=$(seconds "$(grep -o '[0-9:]*\.[0-9]*: printing the report' "$log" | head -1 | sed 's/^/x x /')")
    end=$(seconds "$(grep -o '[0-9:]*\.[0-9]*: answered window:print_report' "$log" | head -1 | sed 's/^/x x /')")
    window_ms+=("$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%d", (b - a) * 1000}')")
    window_size=$(stat -c %s "$pdf")
    "$x11" quit "家庭物品清单 $made" >/dev/null 2>&1 || kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=""
done
median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }
window=$(median "${window_ms[@]}")

read -r chromium chromium_size < <(cd "$here/../ui" && STOWAGE_BUILD=$build node bench/report-pdf.mjs "$data" benchpass "$work/chromium.pdf" "$rounds")
pages=$(pdfinfo "$pdf" | awk '/^Pages:/ {print $2}')
echo "report of $items items, $pages pages: window ${window} ms, Chromium ${chromium} ms," \
    "ratio $(awk -v a="$window" -v b="$chromium" 'BEGIN {printf "%.2f", a / b}') (target <= 2)"
echo "report of $items items: window $((window_size / 1024)) KiB, Chromium $((chromium_size / 1024)) KiB," \
    "ratio $(awk -v a="$window_size" -v b="$chromium_size" 'BEGIN {printf "%.2f", a / b}') (target <= 1.5)"
