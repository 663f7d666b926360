#!/usr/bin/env bash
# The report saved as a PDF from the real program's window (run inside
# xvfb-run): "生成报告" on the dashboard, "保存为 PDF", GTK's save dialog
# accepted as proposed, then the file read back with poppler's tools as a
# viewer or an insurer's office would read it.
#
#   report_pdf_test.sh STOWAGE DRIVER X11_WINDOW_TOOL
set -uo pipefail

stowage=$(realpath "$1") driver=$(realpath "$2") x11_window=$(realpath "$3")
work=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT

source "$(dirname "$0")/window_lib.sh"

home=$work/home
log=$work/stowage.log
documents=$home/文档
mkdir -p "$documents" "$home/.config"
echo 'XDG_DOCUMENTS_DIR="$HOME/文档"' >"$home/.config/user-dirs.dirs"

# Four kept items in two rooms and one given away; the total of the four is ¥7,340.30.
names=(索尼相机 护眼台灯 实木书架 无处可放的箱子)
{
    echo '{"cmd":"setup_master_password","args":{"password":"pw"}}'
    echo '{"cmd":"create_item","args":{"req":{"name":"索尼相机","location":"书房","purchase_price":4999.5}}}'
    echo '{"cmd":"create_item","args":{"req":{"name":"护眼台灯","location":"书房","purchase_price":129.9,"quantity":3}}}'
    echo '{"cmd":"create_item","args":{"req":{"name":"实木书架","location":"客厅","purchase_price":1880,"notes":"榉木，三层"}}}'
    echo '{"cmd":"create_item","args":{"req":{"name":"无处可放的箱子","purchase_price":35.55,"quantity":2}}}'
    echo '{"cmd":"create_item","args":{"req":{"name":"旧沙发","location":"客厅","purchase_price":3000,"status":"已处理"}}}'
    echo '{"cmd":"save_report_info","args":{"info":{"owner":"王小明","address":"","insurer":"平安保险","policy_number":"PA-42"}}}'
} | "$driver" --data-dir "$(data_dir_of "$home")" | grep -c '"ok"' | grep -qx 7 || { fail "could not seed the data"; finish; }

made=$(date +%F)
pdf=$documents/物品清单-$made.pdf

start "$home" "$log"
if wait_for_first_answer "$log"; then
    "$x11_window" keys Cubbyhold p w Return || fail "could not type the password"
    wait_for_log "$log" "answered get_dashboard: ok"
    # Past the sidebar's three pages and "锁定" to "生成报告".
    "$x11_window" keys Cubbyhold Tab Tab Tab Tab Tab Return || fail "could not open the report"
    wait_for_log "$log" "answered get_report_info: ok"
    # The window's title names the report now. From "按位置" past the options,
    # the CSV and "打印" to "保存为 PDF".
    # (Retried while no window of that title exists yet: exit status 1.)
    press() {  # TITLE KEY...
        for _ in $(seq 1 100); do
            "$x11_window" keys "$@" 2>/dev/null; [ $? -ne 1 ] && return 0
            sleep 0.2
        done
        fail "no window \"$1\" to type into"
    }
    press "家庭物品清单 $made" Tab Tab Tab Tab Tab Tab Return
    # GTK's save dialog, with the proposed name in the documents folder: accepted as it is.
    press "保存为 PDF" Return
    wait_for_log "$log" "answered window:print_report: ok"
    # Back to "打印": GTK's print dialog, where GTK's own "Print to File" is chosen from
    # the list of printers; it writes output.pdf into the documents folder.
    press "家庭物品清单 $made" shift+Tab Return
    press Print Tab Down
    press Print alt+p
    wait_for_log "$log" "answered window:print_report: ok" 2
fi

if [ -f "$pdf" ]; then
    [ -n "${STOWAGE_KEEP_PDF:-}" ] && cp "$pdf" "$STOWAGE_KEEP_PDF"
    info=$(pdfinfo "$pdf")
    grep -q "^Title: *家庭物品清单 $made$" <<<"$info" || fail "the PDF's title: $(grep Title <<<"$info")"
    grep -q "^Page size: *595.* x 842.* (A4)" <<<"$info" || fail "not A4: $(grep 'Page size' <<<"$info")"
    pages=$(awk '/^Pages:/ {print $2}' <<<"$info")
    [ "${pages:-0}" -ge 3 ] || fail "$pages pages: cover, summary and items need three"
    text=$(pdftotext -layout "$pdf" -)
    for name in "${names[@]}" 王小明 平安保险 PA-42; do
        grep -qF "$name" <<<"$text" || fail "$name is not in the PDF's text"
    done
    grep -qF 旧沙发 <<<"$text" && fail "the item given away is in the PDF"
    grep -qE "合计 +4 +¥7,340\.30" <<<"$text" || fail "the summary's total is not ¥7,340.30"
    for n in $(seq 1 "$pages"); do
        grep -qF "第 $n 页，共 $pages 页" <<<"$text" || fail "page $n does not say 第 $n 页，共 $pages 页"
    done
    [ "$(grep -c "制作日期 $made" <<<"$text")" -ge "$pages" ] || fail "not every page says the day it was made"
    fonts=$(pdffonts "$pdf" | tail -n +3)
    [ -n "$fonts" ] || fail "the PDF has no fonts"
    while read -r line; do
        # Columns from the right: object ID, generation, uni, sub, emb.
        set -- $line
        emb=${@: -5:1} sub=${@: -4:1}
        [ "$emb" = yes ] || fail "a font is not embedded: $line"
        # A Chinese face embedded whole is megabytes.
        [ "$sub" = yes ] || fail "a font is embedded whole: $line"
    done <<<"$fonts"
    leftover=$(find "$documents" -mindepth 1 ! -name "物品清单-$made.pdf" ! -name output.pdf | wc -l)
    [ "$leftover" -eq 0 ] || fail "$leftover other file(s) left in the folder"
    printed=$documents/output.pdf
    if [ -f "$printed" ]; then
        [ "$(pdfinfo "$printed" | awk '/^Pages:/ {print $2}')" = "$pages" ] || fail "printed on other pages than saved"
        grep -q "^Page size: *595.* x 842.* (A4)" <<<"$(pdfinfo "$printed")" || fail "not printed on A4"
        grep -qF "第 $pages 页，共 $pages 页" <<<"$(pdftotext "$printed" -)" || fail "the printed pages have no numbers"
    else
        fail "打印 printed nothing to $printed"
    fi
else
    fail "no PDF at $pdf"
    ls -la "$documents" >&2
fi

[ -n "$pid" ] && "$x11_window" quit "家庭物品清单 $made" >/dev/null 2>&1
wait_for_exit >/dev/null
pid=""
finish
