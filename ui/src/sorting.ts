import type { Item } from './types';

export const SORT_FIELDS = [
  { field: 'name', label: '名称' },
  { field: 'category', label: '分类' },
  { field: 'location', label: '位置' },
  { field: 'purchase_date', label: '购买日期' },
  { field: 'purchase_price', label: '价格' },
  { field: 'quantity', label: '数量' },
  { field: 'warranty_date', label: '保修到期' },
  { field: 'updated_at', label: '最近修改' },
] as const;

export type SortField = (typeof SORT_FIELDS)[number]['field'];

export interface SortChoice {
  field: SortField;
  descending: boolean;
}

/** The list as it has always come: by category. */
export const DEFAULT_SORT: SortChoice = { field: 'category', descending: false };

/** How a choice is remembered: "field:asc" or "field:desc". */
export function sortText({ field, descending }: SortChoice): string {
  return `${field}:${descending ? 'desc' : 'asc'}`;
}

export function parseSort(text: string | undefined): SortChoice {
  const parts = (text ?? '').split(':');
  const [field, direction] = parts;
  const known = SORT_FIELDS.some((f) => f.field === field);
  if (parts.length !== 2 || !known || (direction !== 'asc' && direction !== 'desc')) return DEFAULT_SORT;
  return { field: field as SortField, descending: direction === 'desc' };
}

/** Chinese texts in pinyin order, as a Chinese reader looks them up. */
export const collator = new Intl.Collator('zh-CN');

/** Only a real calendar day written YYYY-MM-DD is a date; any other text is none. */
export function dayNumber(text: string): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!m) return null;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const date = new Date(Date.UTC(y, mo - 1, d));
  if (date.getUTCFullYear() !== y || date.getUTCMonth() !== mo - 1 || date.getUTCDate() !== d) return null;
  return Math.round(date.getTime() / 86_400_000);
}

/** Each text's place among the distinct texts in the zh collation (pinyin order); equal texts share one. */
function collationRanks(items: readonly Item[], field: 'name' | 'category' | 'location'): Float64Array {
  const distinct = new Set<string>();
  let previous: string | undefined;
  // The list comes grouped by category: runs of one text skip the set.
  for (const item of items) {
    const t = item[field];
    if (t !== previous) distinct.add((previous = t));
  }
  const sorted = [...distinct].sort(collator.compare);
  const rank = new Map<string, number>();
  let r = 0;
  sorted.forEach((t, i) => {
    if (i > 0 && collator.compare(sorted[i - 1], t) !== 0) r++;
    rank.set(t, r);
  });
  const ranks = new Float64Array(items.length);
  previous = undefined;
  let last = 0;
  for (let i = 0; i < items.length; i++) {
    const t = items[i][field];
    if (t !== previous) last = rank.get((previous = t)) as number;
    ranks[i] = last;
  }
  return ranks;
}

/** Each value's place among the distinct values; NaN, no value, stays NaN. */
function numberRanks(values: Float64Array): Float64Array {
  const distinct = [...new Set(values)].filter((v) => !Number.isNaN(v)).sort((a, b) => a - b);
  const rank = new Map(distinct.map((v, i) => [v, i]));
  return values.map((v) => (Number.isNaN(v) ? Number.NaN : (rank.get(v) as number)));
}

/** NaN marks an item without a value for the field: it goes last both ways. */
function valuesOf(items: readonly Item[], field: Exclude<SortField, 'name' | 'category' | 'location'>): Float64Array {
  switch (field) {
    case 'purchase_date':
    case 'warranty_date':
      return Float64Array.from(items, (i) => dayNumber(i[field]) ?? Number.NaN);
    case 'purchase_price':
      // The editor stores 0 for a price left empty, and the row shows none.
      return Float64Array.from(items, (i) => (i.purchase_price ? i.purchase_price : Number.NaN));
    case 'quantity':
      return Float64Array.from(items, (i) => i.quantity);
    case 'updated_at':
      return Float64Array.from(items, (i) => Date.parse(i.updated_at));
  }
}

/** The sort keys of one field: each item's rank among the field's values, NaN for none. */
interface Ranks {
  ranks: Float64Array;
  top: number;
}

const ranksCache = new WeakMap<readonly Item[], Map<SortField, Ranks>>();

/** The ranks of one field over one loaded list, made the first time they are asked for. */
export function sortRanks(items: readonly Item[], field: SortField): Ranks {
  let perField = ranksCache.get(items);
  if (!perField) ranksCache.set(items, (perField = new Map()));
  let ranks = perField.get(field);
  if (!ranks) {
    const r =
      field === 'name' || field === 'category' || field === 'location'
        ? collationRanks(items, field)
        : numberRanks(valuesOf(items, field));
    let top = -1;
    for (const v of r) if (v > top) top = v;
    perField.set(field, (ranks = { ranks: r, top }));
  }
  return ranks;
}

/**
 * The positions of the items in the chosen order. Items with equal keys keep
 * the order they were loaded in, in both directions.
 */
export function sortOrder(items: readonly Item[], { field, descending }: SortChoice): Uint32Array {
  const { ranks, top } = sortRanks(items, field);
  const n = items.length;
  // Rank and position in one exact double (both are below n, and n * n < 2^53), so
  // that the engine's own numeric sort of a typed array does it all, with no comparator.
  const packed = new Float64Array(n);
  for (let i = 0; i < n; i++) {
    const r = ranks[i];
    const key = Number.isNaN(r) ? top + 1 : descending ? top - r : r;
    packed[i] = key * n + i;
  }
  packed.sort();
  const order = new Uint32Array(n);
  for (let k = 0; k < n; k++) order[k] = packed[k] % n;
  return order;
}
