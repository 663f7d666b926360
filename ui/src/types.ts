/**
 * An item's fields, each declared once, in the core's record order: the item's
 * type, the editor's form and what opening an item for editing copies all come
 * from this list. `made` fields are the core's alone; the rest can be edited.
 */
export const ITEM_FIELDS = [
  { key: 'id', kind: 'text', made: true },
  { key: 'name', kind: 'text' },
  { key: 'category', kind: 'text' },
  { key: 'location', kind: 'text' },
  { key: 'quantity', kind: 'count' },
  { key: 'purchase_date', kind: 'text' },
  { key: 'purchase_price', kind: 'price' },
  { key: 'warranty_date', kind: 'text' },
  { key: 'notes', kind: 'text' },
  { key: 'status', kind: 'text' },
  { key: 'brand', kind: 'text' },
  { key: 'model', kind: 'text' },
  { key: 'serial_number', kind: 'text' },
  { key: 'purchase_place', kind: 'text' },
  { key: 'current_value', kind: 'maybePrice' },
  { key: 'created_at', kind: 'text', made: true },
  { key: 'updated_at', kind: 'text', made: true },
] as const;

type ItemField = (typeof ITEM_FIELDS)[number];
/** A price the core could not write as a number (not finite), or an unknown one, arrives as null. */
type ValueOf<Kind> = Kind extends 'count' ? number : Kind extends 'price' | 'maybePrice' ? number | null : string;

export type Item = { [F in ItemField as F['key']]: ValueOf<F['kind']> };

type EditableField = Exclude<ItemField, { made: true }>;
export type EditableKey = EditableField['key'];
export type TextKey = Extract<EditableField, { kind: 'text' }>['key'];

export const EDITABLE_KEYS: readonly EditableKey[] = ITEM_FIELDS.flatMap((f) => ('made' in f ? [] : [f.key]));

/** The editor's fields: a new item starts with a few keys, an edited one holds every editable field. */
export type ItemForm = Partial<Pick<Item, EditableKey>>;

/** The form of an item opened for editing: a copy of every field it may change. */
export function formOf(item: Item): ItemForm {
  return Object.fromEntries(EDITABLE_KEYS.map((key) => [key, item[key]])) as ItemForm;
}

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
  /** Items marked "已处理", left out of every figure above. */
  disposed_count?: number;
  /** The known current values times their quantities; null when no item has one. */
  current_value_total: number | null;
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

/** What a stored file is to the item: the first of them is what a new image starts as. */
export const FILE_KINDS = ['照片', '收据', '说明书', '保修卡', '其他'] as const;
export type FileKind = (typeof FILE_KINDS)[number];

/** A photo or document as the core stores it; its bytes come only through the file addresses. */
export interface FileRecord {
  id: string;
  kind: FileKind;
  caption: string;
  /** The name the file had where it was chosen. */
  name: string;
  media_type: string;
  size: number;
  /** In pixels; 0 for a document. */
  width: number;
  height: number;
  added_at: string;
}

/** An item's files, in the order they were added, and the one shown for it. */
export interface ItemFiles {
  files: FileRecord[];
  main_photo: string | null;
}

/** A stored file and the items that hold it, for linking it to one more. */
export type StoredFile = FileRecord & { item_ids: string[] };
