import type { SearchIndex } from './search';
import { collator } from './sorting';
import { type WarrantyFilter, warrantyMatches } from './warranty';
import type { Item } from './types';

export const STATUSES = ['在用', '闲置', '借出', '已损', '已处理'] as const;
export const CATEGORIES = ['电子产品', '家具', '服饰', '书籍', '工具', '厨具', '运动', '收藏', '其他'] as const;
/** What an item without a category or a status of its own shows and is saved with. */
export const DEFAULT_CATEGORY = '其他';
export const DEFAULT_STATUS = '在用';

const STATUS_COLORS: Record<string, string> = {
  在用: '#34c759',
  闲置: '#ff9500',
  借出: '#5856d6',
  已损: '#ff3b30',
};
const OTHER_STATUS_COLOR = '#8e8e93';

export function statusColor(status: string): string {
  return Object.hasOwn(STATUS_COLORS, status) ? STATUS_COLORS[status] : OTHER_STATUS_COLOR;
}

export interface ItemFilter {
  /** The search text's words (searchWords); none searches nothing. */
  words: readonly string[];
  category: string;
  status: string;
  /** The warranty filter, judged on `today` (a day number). */
  warranty?: WarrantyFilter;
  today?: number;
  /** "无照片": only the items absent from `photos`, the main photo of each item that has one. */
  withoutPhoto?: boolean;
  photos?: ReadonlyMap<string, string>;
}

const NO_PHOTOS: ReadonlyMap<string, string> = new Map();

/**
 * The items that pass the filter, in the order `order` gives (positions in
 * `items`); while searching, the items whose name matches come first.
 */
export function shownItems(
  items: readonly Item[],
  order: ArrayLike<number>,
  index: SearchIndex,
  { words, category, status, warranty = '', today = 0, withoutPhoto = false, photos = NO_PHOTOS }: ItemFilter,
): Item[] {
  const keep = (item: Item) =>
    (category === '' || item.category === category) &&
    (status === '' || item.status === status) &&
    warrantyMatches(item, warranty, today) &&
    !(withoutPhoto && photos.has(item.id));
  if (words.length > 0) return index.find(order, words, keep);
  const shown: Item[] = [];
  for (let k = 0; k < order.length; k++) {
    const item = items[order[k]];
    if (keep(item)) shown.push(item);
  }
  return shown;
}

/** Distinct categories of every loaded item, in the order they first appear. */
export function categoryOptions(items: readonly Item[]): string[] {
  return [...new Set(items.map((item) => item.category))];
}

/**
 * What a text field suggests: `first` in its own order, then every other value
 * in use once, in pinyin order. Values are compared as saved, trimmed.
 */
export function suggestions(first: readonly string[], used: Iterable<string>): string[] {
  const known = new Set(first);
  const rest = new Set<string>();
  for (const value of used) {
    const text = value.trim();
    if (text !== '' && !known.has(text)) rest.add(text);
  }
  return [...first, ...[...rest].sort(collator.compare)];
}

/**
 * A number field's text read as a whole decimal number with any fraction dropped;
 * `fallback` when that yields no number or zero. Out-of-range values pass on
 * unchanged: the core is the one that refuses them.
 */
export function parseWholeOr(text: string, fallback: number): number {
  return Number.parseInt(text, 10) || fallback;
}

export const parseMinutes = (text: string) => parseWholeOr(text, 5);

/**
 * Fixed-point with two decimals, on the double as stored (2.005 shows as
 * "2.00"), the whole part in groups of three ("16,350,758.68"). Every digit is
 * written out, also where toFixed would switch to an exponent.
 */
export function formatMoney(value: number): string {
  if (!Number.isFinite(value)) return NO_FIGURE;
  // Doubles this large are whole numbers; BigInt spells them out exactly.
  const fixed = Math.abs(value) >= 1e21 ? `${BigInt(value)}.00` : value.toFixed(2);
  return fixed.replace(/\d(?=(\d{3})+\.)/g, '$&,');
}

/** Shown in place of an amount the core could not give as a number (it sends null). */
export const NO_FIGURE = '—';

/** An amount behind its currency sign, or the no-figure dash alone. */
export function moneyText(sign: string, value: number | null): string {
  return value !== null && Number.isFinite(value) ? sign + formatMoney(value) : NO_FIGURE;
}

/**
 * A list's options with the current value added in front when it is none of
 * them, so that a value the list does not offer is shown and kept, not blanked.
 */
export function optionsWith(options: readonly string[], current: string): string[] {
  return options.includes(current) ? [...options] : [current, ...options];
}
