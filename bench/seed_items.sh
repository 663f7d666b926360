#!/usr/bin/env bash
# Makes a data folder holding a master password and ITEMS items, the data the
# window and page benchmarks list: Chinese names, nine categories, forty rooms.
#
#   bench/seed_items.sh DRIVER DATA_DIR ITEMS PASSWORD
set -euo pipefail

driver=$1 dir=$2 items=$3 password=$4
echo "{\"cmd\":\"setup_master_password\",\"args\":{\"password\":\"$password\"}}" | "$driver" --data-dir "$dir" >/dev/null
sqlite3 "$dir/stowage.db" "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < $items - 1)
  INSERT INTO items (id, name, category, location, quantity, purchase_date, purchase_price, warranty_date, notes,
    status, created_at, updated_at) SELECT printf('%08x-0000-4000-8000-%012x', i, i), '物品 ' || i,
    (SELECT value FROM json_each('[\"电子产品\",\"家具\",\"服饰\",\"书籍\",\"工具\",\"厨具\",\"运动\",\"收藏\",\"其他\"]') WHERE key = i % 9),
    '房间 ' || (i % 40), i % 5 + 1, '2024-03-01', (i % 1000) * 1.25, '2027-03-01', '备注', '在用',
    '2026-12-15T08:30:05.123456+00:00', '2026-12-15T08:30:05.123456+00:00' FROM n;"
