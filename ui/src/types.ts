export interface Item {
  id: string;
  name: string;
  category: string;
  location: string;
  quantity: number;
  purchase_date: string;
  purchase_price: number | null;
  warranty_date: string;
  notes: string;
  status: string;
  created_at: string;
  updated_at: string;
}

/** The editor's fields: a new item starts with three keys, an edited one holds all nine. */
export type ItemForm = Partial<Omit<Item, 'id' | 'created_at' | 'updated_at'>>;

export interface AppSettings {
  auto_lock_minutes: number;
  default_category: string;
  currency_symbol: string;
}

export interface CategoryStat {
  category: string;
  count: number;
}

export interface LocationStat {
  location: string;
  count: number;
}

export interface DashboardStats {
  item_count: number;
  total_value: number | null;
  category_count: number;
  location_count: number;
  category_stats: CategoryStat[];
  location_stats: LocationStat[];
}

/**
 * A spreadsheet row read into the item's types; `row` is its number in the
 * file, by which the core names it. Fields left out keep a stored item's value.
 */
export type ImportRow = ItemForm & { row: number; name: string; id?: string };

/** What an import did with the items of its file. */
export interface ImportSummary {
  added: number;
  updated: number;
  unchanged: number;
}

/**
 * One snapshot in the data folder's backups, newest first in a list. A file that does not
 * read has `error` and no item count; `created_at` is null when the clock was unusable.
 */
export interface BackupInfo {
  name: string;
  created_at: string | null;
  item_count: number | null;
  error: string | null;
}
