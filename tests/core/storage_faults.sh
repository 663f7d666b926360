#!/usr/bin/env bash
# The driver on a data folder that cannot be written and on a full disk: an
# intact database opens read-only, reads and the export still work, every
# change fails in plain words and loses nothing; with no database yet, a full
# disk is named at start-up. Needs root and a private mount namespace for the
# mounts; exits 77 (skipped) without them.
set -u
driver="$1"
if [ "$(id -u)" -ne 0 ] || ! unshare -m true 2>/dev/null; then
    echo "skipped: needs root and unshare -m"
    exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
check() {  # check NAME EXPECTED ACTUAL
    if [ "$2" == "$3" ]; then echo "ok - $1"; else echo "FAIL - $1"; echo "  expected: $2"; echo "  actual:   $3"; fail=1; fi
}
session='{"cmd":"unlock","args":{"password":"pw"}}
{"cmd":"get_items"}
{"cmd":"create_item","args":{"req":{"name":"新"}}}
{"cmd":"save_settings","args":{"settings":{"auto_lock_minutes":1,"default_category":"a","currency_symbol":"b"}}}
{"cmd":"check_database"}
{"cmd":"export_data"}'
refused() {  # refused WHY: a change refused by the read-only connection, saying why
    echo "{\"error\":\"数据库错误: $1，更改未保存 (attempt to write a readonly database)\"}"
}

# A folder with one item in it, closed cleanly and then left open by a kill
# (log and shared-memory files beside it).
make_folder() {  # make_folder DIR KILL
    mkdir -p "$1"
    printf '%s\n' '{"cmd":"setup_master_password","args":{"password":"pw"}}' '{"cmd":"create_item","args":{"req":{"name":"旧"}}}' \
        | "$driver" --data-dir "$1" >/dev/null
    if [ "$2" = kill ]; then
        # exec: the coproc's pid must be the driver's own, or the kill ends only a
        # subshell and the driver, left running, still holds the folder.
        coproc DRV { exec "$driver" --data-dir "$1"; }
        echo '{"cmd":"is_unlocked"}' >&"${DRV[1]}"
        read -r _ <&"${DRV[0]}"
        kill -9 "$DRV_PID"; wait "$DRV_PID" 2>/dev/null
    fi
}

check_read_only() {  # check_read_only NAME REASON REFUSAL OUTPUT
    check "$1: unlocks" '{"ok":null}' "$(sed -n 1p <<<"$4")"
    check "$1: reads" 1 "$(sed -n 2p <<<"$4" | grep -o '"name":"旧"' | wc -l)"
    check "$1: create refused" "$(refused "$3")" "$(sed -n 3p <<<"$4")"
    check "$1: settings refused" "$(refused "$3")" "$(sed -n 4p <<<"$4")"
    check "$1: says why" "{\"ok\":{\"read_only\":\"$2\",\"damage\":null,\"newest_backup\":null,\"log_set_aside\":null,\"unopened\":null}}" "$(sed -n 5p <<<"$4")"
    check "$1: exports" 1 "$(sed -n 6p <<<"$4" | grep -o '旧' | wc -l)"
}

for how in clean kill; do
    make_folder "$tmp/ro-$how" "$how"
    out=$(unshare -m sh -c 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && exec "$2" --data-dir "$1"' \
        sh "$tmp/ro-$how" "$driver" <<<"$session")
    check_read_only "read-only folder ($how)" "数据文件夹不可写" "数据库为只读" "$out"
    out=$(echo '{"cmd":"unlock","args":{"password":"pw"}}
{"cmd":"get_items"}' | "$driver" --data-dir "$tmp/ro-$how")
    check "read-only folder ($how): nothing lost, nothing added" "旧" "$(sed -n 2p <<<"$out" | grep -o '"name":"[^"]*"' | cut -d'"' -f4 | tr '\n' ' ' | sed 's/ $//')"
done

# A full disk: a small file system filled to the last block.
make_folder "$tmp/src" clean
mkdir -p "$tmp/full"
full=$(unshare -m bash -c '
    mount -t tmpfs -o size=512k tmpfs "$1" || exit 1
    cp "$3/stowage.db" "$1/"
    dd if=/dev/zero of="$1/fill" bs=4k 2>/dev/null
    "$2" --data-dir "$1" <<<"$4"
    echo "---"
    # Room again while the program runs: the next change is taken, no restart.
    coproc DRV { "$2" --data-dir "$1"; }
    for call in "$5" "$6" rm "$6" "$7"; do
        if [ "$call" = rm ]; then rm "$1/fill"; continue; fi
        echo "$call" >&"${DRV[1]}"
        read -r answer <&"${DRV[0]}"
        echo "$answer"
    done
    exec {DRV[1]}>&-
    wait "$DRV_PID"
    echo "---"
    rm "$1/stowage.db"*
    dd if=/dev/zero of="$1/fill" bs=4k 2>/dev/null
    "$2" --data-dir "$1" </dev/null 2>&1; echo "status $?"
' sh "$tmp/full" "$driver" "$tmp/src" "$session" '{"cmd":"unlock","args":{"password":"pw"}}' \
    '{"cmd":"create_item","args":{"req":{"name":"有空间了"}}}' '{"cmd":"check_database"}' 2>&1)
check_read_only "full disk" "磁盘已满" "磁盘已满" "$(sed '/^---$/,$d' <<<"$full")"
room=$(sed -n '/^---$/,/^---$/p' <<<"$full" | sed '1d;$d')
check "full disk: still refused while full" "$(refused 磁盘已满)" "$(sed -n 2p <<<"$room")"
check "full disk, room again: the change is taken" 1 "$(sed -n 3p <<<"$room" | grep -o '"name":"有空间了"' | wc -l)"
check "full disk, room again: no longer read-only" 1 "$(sed -n 4p <<<"$room" | grep -o '"read_only":null' | wc -l)"
check "full disk, no database: says so" "数据库初始化失败: 磁盘已满 (" "$(sed -n '/^---$/{n;p}' <<<"$full" | tail -1 | cut -d'(' -f1)("
check "full disk, no database: fails" "status 1" "$(tail -1 <<<"$full")"

# A backups folder that cannot be written: the wipe is refused before anything
# is deleted, and the inventory keeps its snapshots.
make_folder "$tmp/keep" clean
printf '%s\n' '{"cmd":"unlock","args":{"password":"pw"}}' '{"cmd":"create_backup"}' | "$driver" --data-dir "$tmp/keep" >/dev/null
out=$(unshare -m sh -c 'mount --bind "$1/backups" "$1/backups" && mount -o remount,bind,ro "$1/backups" && exec "$2" --data-dir "$1"' \
    sh "$tmp/keep" "$driver" <<<'{"cmd":"unlock","args":{"password":"pw"}}
{"cmd":"wipe_all_data"}
{"cmd":"get_items"}
{"cmd":"list_backups"}
{"cmd":"is_unlocked"}')
check "read-only backups: wipe refused" "{\"error\":\"备份失败: 无法删除备份（$tmp/keep/backups）: Device or resource busy；没有删除任何数据\"}" "$(sed -n 2p <<<"$out")"
check "read-only backups: items kept" 1 "$(sed -n 3p <<<"$out" | grep -o '"name":"旧"' | wc -l)"
check "read-only backups: snapshots kept" 2 "$(sed -n 4p <<<"$out" | grep -o '"item_count":1' | wc -l)"
check "read-only backups: still unlocked" '{"ok":true}' "$(sed -n 5p <<<"$out")"

exit $fail
