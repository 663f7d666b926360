/**
 * What a report for the insurer holds, worked out from the items alone: which
 * items, in which groups, with which figures. The page draws it; the CSV of the
 * same selection writes it.
 */
import { moneyText } from '../rules';
import { dayNumber } from '../sorting';
import type { Item } from '../types';
import { daysLeft, dayText, todayNumber } from '../warranty';

export type Grouping = 'location' | 'category';

export interface ReportOptions {
  grouping: Grouping;
  /** Leaves out what the household no longer has. */
  leaveOutDisposed: boolean;
  withPhotos: boolean;
}

export const DEFAULT_OPTIONS: ReportOptions = { grouping: 'location', leaveOutDisposed: true, withPhotos: true };

/** The status of an item given away, sold or thrown out; the dashboard counts it apart. */
export const DISPOSED = '已处理';

/** Who the report is about, as the settings page keeps it; each may be empty. */
export interface ReportInfo {
  owner: string;
  address: string;
  insurer: string;
  policy_number: string;
}

export const EMPTY_INFO: ReportInfo = { owner: '', address: '', insurer: '', policy_number: '' };

/** The cover's lines for the texts given, in the cover's order. */
export const INFO_LABELS: [key: keyof ReportInfo, label: string][] = [
  ['owner', '姓名'],
  ['address', '地址'],
  ['insurer', '保险公司'],
  ['policy_number', '保单号'],
];

export interface ReportGroup {
  name: string;
  items: Item[];
  /** In cents: the same whole-cent sum the summary shows and adds up. */
  cents: number;
}

export interface Report {
  groups: ReportGroup[];
  count: number;
  cents: number;
  /** YYYY-MM-DD, the user's day. */
  made: string;
  today: number;
}

/** An amount in whole cents; a price the core could not give as a number counts as none. */
export function priceCents(price: number | null): number {
  return price !== null && Number.isFinite(price) ? Math.round(price * 100) : 0;
}

/** Quantity × unit price, in cents. */
export function itemCents(item: Item): number {
  return priceCents(item.purchase_price) * item.quantity;
}

export const centsValue = (cents: number) => cents / 100;

/** The group an item falls in: places and categories that differ only by spaces around them are one. */
function groupName(item: Item, grouping: Grouping): string {
  const name = (grouping === 'location' ? item.location : item.category).trim();
  return name !== '' ? name : grouping === 'location' ? '未填写位置' : '未分类';
}

/**
 * The report of `items`, in their order within each group; groups with the most
 * items first, as the dashboard lists them, then by name.
 */
export function makeReport(items: readonly Item[], options: ReportOptions, now = new Date()): Report {
  const kept = options.leaveOutDisposed ? items.filter((i) => i.status !== DISPOSED) : [...items];
  const byName = new Map<string, ReportGroup>();
  for (const item of kept) {
    const name = groupName(item, options.grouping);
    let group = byName.get(name);
    if (!group) byName.set(name, (group = { name, items: [], cents: 0 }));
    group.items.push(item);
    group.cents += itemCents(item);
  }
  const groups = [...byName.values()].sort(
    (a, b) => b.items.length - a.items.length || a.name.localeCompare(b.name, 'zh-CN'),
  );
  const today = todayNumber(now);
  return {
    groups,
    count: kept.length,
    cents: groups.reduce((sum, g) => sum + g.cents, 0),
    made: dayText(today),
    today,
  };
}

/** "已过保", "保修剩余 N 天", or nothing for an item without a warranty date. */
export function warrantyText(item: Item, today: number): string {
  const left = daysLeft(item, today);
  if (left === null) return '';
  return left < 0 ? '已过保' : `保修剩余 ${left} 天`;
}

/** A date as stored when it is one, the text as typed otherwise. */
const dateText = (text: string) => (dayNumber(text) !== null ? text : text.trim());

export interface Field {
  label: string;
  value: string;
}

/** An item's fields as the report and its CSV show them, in that order; empty optional ones left out of the page. */
export function itemFields(item: Item, currency: string, today: number): { fields: Field[]; optional: Set<string> } {
  const warranty =
    item.warranty_date.trim() === ''
      ? ''
      : `${dateText(item.warranty_date)}（${warrantyText(item, today) || '日期无法识别'}）`;
  const fields: Field[] = [
    { label: '分类', value: item.category },
    { label: '位置', value: item.location },
    { label: '数量', value: String(item.quantity) },
    { label: '单价', value: moneyText(currency, item.purchase_price) },
    { label: '小计', value: moneyText(currency, centsValue(itemCents(item))) },
    { label: '购买日期', value: dateText(item.purchase_date) },
    { label: '保修到期', value: warranty },
    { label: '状态', value: item.status },
    { label: '品牌', value: item.brand },
    { label: '型号', value: item.model },
    { label: '序列号', value: item.serial_number },
    { label: '购买渠道', value: item.purchase_place },
    { label: '当前价值', value: item.current_value === null ? '' : moneyText(currency, item.current_value) },
  ];
  return { fields, optional: new Set(['品牌', '型号', '序列号', '购买渠道', '当前价值']) };
}

/** Notes longer than this go on in blocks of their own, so that no block is taller than a page. */
export const NOTE_PART_CHARS = 500;
const NOTE_PART_LINES = 12;

/** The notes cut into parts a page holds with room to spare, at line ends where there are any. */
export function noteParts(notes: string): string[] {
  const text = notes.trim();
  if (text === '') return [];
  const pieces = text.split('\n').flatMap((line) => {
    const cut: string[] = [];
    for (let at = 0; at < line.length; at += NOTE_PART_CHARS) cut.push(line.slice(at, at + NOTE_PART_CHARS));
    return cut.length > 0 ? cut : [''];
  });
  const parts: string[][] = [[]];
  let size = 0;
  for (const piece of pieces) {
    const last = parts.at(-1)!;
    if (last.length > 0 && (size + piece.length > NOTE_PART_CHARS || last.length >= NOTE_PART_LINES)) {
      parts.push([piece]);
      size = piece.length;
    } else {
      last.push(piece);
      size += piece.length;
    }
  }
  return parts.map((p) => p.join('\n'));
}

/** The file the preview proposes for the PDF, and the CSV's, named by the day made. */
export const pdfFileName = (made: string) => `物品清单-${made}.pdf`;
export const csvFileName = (made: string) => `物品明细-${made}.csv`;
