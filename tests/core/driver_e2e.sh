#!/usr/bin/env bash
# Drives the real driver binary: start-up, a short session, and start-up failures.
set -u
driver="$1"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
check() {  # check NAME EXPECTED ACTUAL
    if [ "$2" == "$3" ]; then echo "ok - $1"; else echo "FAIL - $1"; echo "  expected: $2"; echo "  actual:   $3"; fail=1; fi
}

# A session: the answers come one per line, garbage included, in order.
out=$(printf '%s\n' \
    '{"cmd":"check_has_master_password"}' \
    'not json' \
    '{"cmd":"setup_master_password","args":{"password":"pw"}}' \
    '{"cmd":"create_item","args":{"req":{"name":"台灯","category":"电子产品"}}}' \
    '{"cmd":"get_dashboard"}' \
    '{"cmd":"nope"}' \
    '{"args":{}}' \
    '{"cmd":"lock"}' \
    '{"cmd":"get_items"}' \
    | "$driver" --data-dir "$tmp/new/dir")
check "exit status" 0 $?
check "line count" 9 "$(printf '%s\n' "$out" | wc -l)"
check "first start" '{"ok":false}' "$(sed -n 1p <<<"$out")"
check "bad line answered" '{"error":"无效的调用: 不是 JSON 对象"}' "$(sed -n 2p <<<"$out")"
check "setup" '{"ok":null}' "$(sed -n 3p <<<"$out")"
check "created" '"name":"台灯","category":"电子产品"' "$(sed -n 4p <<<"$out" | grep -o '"name":"台灯","category":"电子产品"')"
check "dashboard" '{"ok":{"item_count":1,"total_value":0.0,"category_count":1,"location_count":0,"category_stats":[{"category":"电子产品","count":1}],"location_stats":[],"disposed_count":0,"current_value_total":null}}' "$(sed -n 5p <<<"$out")"
check "not found" '{"error":"未找到命令: nope"}' "$(sed -n 6p <<<"$out")"
check "no cmd" '{"error":"无效的调用: 缺少字符串 cmd"}' "$(sed -n 7p <<<"$out")"
check "locked" '{"error":"应用已锁定"}' "$(sed -n 9p <<<"$out")"
check "directory mode" 700 "$(stat -c %a "$tmp/new/dir")"

# A NUL byte refuses its whole line; the next line is still answered.
out=$(printf '{"cmd":"lock"}\0{"cmd":"wipe_all_data"}\n{"cmd":"is_unlocked"}\n' | "$driver" --data-dir "$tmp/new/dir")
check "NUL line refused" '{"error":"无效的调用: 含有 NUL 字节"}' "$(sed -n 1p <<<"$out")"
check "line after NUL answered" '{"ok":false}' "$(sed -n 2p <<<"$out")"

# A second start on the same file: the record is there, the state is locked.
out=$(printf '%s\n' '{"cmd":"is_unlocked"}' '{"cmd":"unlock","args":{"password":"pw"}}' '{"cmd":"get_items"}' \
    | "$driver" --data-dir "$tmp/new/dir")
check "restart locked" '{"ok":false}' "$(sed -n 1p <<<"$out")"
check "restart items" 1 "$(sed -n 3p <<<"$out" | grep -o '"id":' | wc -l)"

# A file that is not a database: fatal diagnostic, non-zero status, file untouched.
mkdir -p "$tmp/corrupt"
head -c 4096 /dev/urandom > "$tmp/corrupt/stowage.db"
sum_before=$(sha256sum < "$tmp/corrupt/stowage.db")
err=$(echo '{"cmd":"is_unlocked"}' | "$driver" --data-dir "$tmp/corrupt" 2>&1 >/dev/null)
status=$?
check "corrupt exit non-zero" 1 "$([ $status -ne 0 ] && echo 1 || echo 0)"
check "corrupt diagnostic" "数据库初始化失败: file is not a database" "$err"
check "corrupt file untouched" "$sum_before" "$(sha256sum < "$tmp/corrupt/stowage.db")"

# A data directory blocked by a file.
touch "$tmp/blocker"
err=$("$driver" --data-dir "$tmp/blocker/sub" 2>&1 </dev/null >/dev/null)
check "blocked dir exit" 1 "$([ $? -ne 0 ] && echo 1 || echo 0)"
check "blocked dir diagnostic" "数据库初始化失败" "${err%%:*}"

# Export, wipe, import in one session: the document comes back byte for byte,
# and the wipe took the backups with it.
files="$tmp/files"
export_line='{"cmd":"export_data"}'
out=$(printf '%s\n' '{"cmd":"setup_master_password","args":{"password":"pw"}}' \
    '{"cmd":"create_item","args":{"req":{"name":"台灯","notes":"第一行\n第二行"}}}' \
    '{"cmd":"create_item","args":{"req":{"name":"书架","purchase_price":99.5}}}' \
    '{"cmd":"create_backup"}' "$export_line" | "$driver" --data-dir "$files")
exported=$(sed -n 5p <<<"$out" | jq -r .ok)
check "backup made" 2 "$(sed -n 4p <<<"$out" | jq .ok.item_count)"
import_line=$(jq -cn --arg text "$exported" '{cmd:"import_data",args:{text:$text}}')
out=$(printf '%s\n' '{"cmd":"unlock","args":{"password":"pw"}}' '{"cmd":"wipe_all_data"}' \
    '{"cmd":"setup_master_password","args":{"password":"new"}}' "$import_line" "$export_line" "$import_line" \
    '{"cmd":"list_backups"}' | "$driver" --data-dir "$files")
check "imported" '{"ok":{"added":2,"updated":0,"unchanged":0}}' "$(sed -n 4p <<<"$out")"
check "round trip" "$exported" "$(sed -n 5p <<<"$out" | jq -r .ok)"
check "second import" '{"ok":{"added":0,"updated":0,"unchanged":2}}' "$(sed -n 6p <<<"$out")"
check "backups after wipe" '[2,0]' "$(sed -n 7p <<<"$out" | jq -c '[.ok[].item_count]')"

# The same folder with its file's header overwritten: the driver starts with
# only the backups to offer, and restoring the newest sets the file aside.
newest=$(sed -n 7p <<<"$out" | jq -r '.ok[0].name')
printf '%*s' 100 '' | dd of="$files/stowage.db" conv=notrunc status=none
sum_before=$(sha256sum < "$files/stowage.db")
out=$(printf '%s\n' '{"cmd":"unlock","args":{"password":"new"}}' '{"cmd":"check_database"}' \
    "{\"cmd\":\"restore_backup\",\"args\":{\"name\":\"$newest\"}}" \
    '{"cmd":"unlock","args":{"password":"new"}}' '{"cmd":"get_items"}' | "$driver" --data-dir "$files")
check "unopened start" 0 $?
check "unopened refuses unlock" '{"error":"数据库文件已损坏，无法打开（file is not a database），请从备份恢复"}' "$(sed -n 1p <<<"$out")"
check "unopened health" '"file is not a database" "'"$newest"'"' "$(sed -n 2p <<<"$out" | jq -r '"\"\(.ok.unopened)\" \"\(.ok.newest_backup.name)\""')"
aside=$(sed -n 3p <<<"$out" | jq -r .ok.set_aside)
check "restored locked" true "$(sed -n 3p <<<"$out" | jq .ok.locked)"
check "damaged file kept" "$sum_before" "$(sha256sum < "$aside")"
check "unlocked after restore" '{"ok":null}' "$(sed -n 4p <<<"$out")"
check "restored items" 2 "$(sed -n 5p <<<"$out" | jq '.ok | length')"

exit $fail
