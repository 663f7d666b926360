#pragma once

namespace stowage {

// Every statement is IF NOT EXISTS: on an existing file the batch changes nothing.
inline constexpr const char kSchemaBatch[] = R"(
            CREATE TABLE IF NOT EXISTS master_key (id INTEGER PRIMARY KEY CHECK (id = 1), salt TEXT NOT NULL, verifier TEXT NOT NULL, encrypted_data_key TEXT NOT NULL);
            CREATE TABLE IF NOT EXISTS items (
                id TEXT PRIMARY KEY, name TEXT NOT NULL, category TEXT DEFAULT '其他', location TEXT DEFAULT '',
                quantity INTEGER DEFAULT 1, purchase_date TEXT DEFAULT '', purchase_price REAL DEFAULT 0,
                warranty_date TEXT DEFAULT '', notes TEXT DEFAULT '', status TEXT DEFAULT '在用',
                created_at TEXT NOT NULL, updated_at TEXT NOT NULL
            );
            CREATE TABLE IF NOT EXISTS settings (id INTEGER PRIMARY KEY CHECK (id = 1), auto_lock_minutes INTEGER DEFAULT 5, default_category TEXT DEFAULT '其他', currency_symbol TEXT DEFAULT '¥');
            CREATE INDEX IF NOT EXISTS idx_items_category ON items(category);
            CREATE INDEX IF NOT EXISTS idx_items_location ON items(location);
            CREATE INDEX IF NOT EXISTS idx_items_status ON items(status);
        )";

// Run after the batch above, on every open. The index serves the list's ORDER
// BY, so listing walks it instead of sorting every row; the page cache holds a
// list of a hundred thousand items so that walking it costs no file reads
// after the first. Both only speed reads, so a failure to build the index (a
// foreign items table without these columns) is not a failure to open.
inline constexpr const char kListOrderIndex[] = "CREATE INDEX IF NOT EXISTS idx_items_list_order ON items(category, name)";
// What the page remembers between starts. A table of its own beside the fixed
// schema, created on every open, so that a folder from before it opens as it was.
inline constexpr const char kPageStateTable[] =
    "CREATE TABLE IF NOT EXISTS page_state (key TEXT PRIMARY KEY, value TEXT NOT NULL)";
inline constexpr const char kPageCacheSize[] = "PRAGMA cache_size = -65536";  // KiB

}  // namespace stowage
