/**
 * Reading a spreadsheet's cells the way a person wrote them. Each reader gives
 * the value as stored, `undefined` for an empty cell, or the reason it cannot.
 */
export type Read<T> = { value: T | undefined } | { error: string };

const refuse = (text: string): { error: string } => ({ error: `无法识别 “${text}”` });
const empty = { value: undefined };

/** The export writes text that a spreadsheet would run behind an apostrophe; it comes off here. */
export function readText(cell: string): Read<string> {
  return { value: /^'[=+\-@\t\r]/.test(cell) ? cell.slice(1) : cell };
}

// Day 0 of the 1900 date system as spreadsheets count it, with their leap day
// 1900-02-29 that never was: serial 61 is 1900-03-01.
const SERIAL_EPOCH_MS = Date.UTC(1899, 11, 30);
const DAY_MS = 86_400_000;
// 1927-05-18 to 9999-12-31. Below, a bare number is more likely a year or a
// count than a purchase that old: "2024" is not 1905-07-16.
const SERIALS = { first: 10_000, last: 2_958_465 };

const pad = (n: number, width: number) => String(n).padStart(width, '0');

function ymd(year: number, month: number, day: number): string | undefined {
  const d = new Date(Date.UTC(year, month - 1, day));
  if (d.getUTCFullYear() !== year || d.getUTCMonth() !== month - 1 || d.getUTCDate() !== day) return undefined;
  return `${pad(year, 4)}-${pad(month, 2)}-${pad(day, 2)}`;
}

const DATE_FORMS = [
  // 2025-03-08, 2025/3/8, 2025.03.08, and the date of a time: 2025-03-08T10:00:00Z, 2025-03-08 10:00:00 +0000 UTC
  /^(\d{4})([-/.])(\d{1,2})\2(\d{1,2})(?:[T ]\d{1,2}:\d{2}(?::\d{2}(?:\.\d+)?)?(?: ?(?:Z|[+-]\d{2}:?\d{2}))?(?: [A-Z]{2,5})?)?$/,
  // 2025年3月8日
  /^(\d{4})\s*(年)\s*(\d{1,2})\s*月\s*(\d{1,2})\s*日$/,
];

/** YYYY-MM-DD, YYYY/MM/DD, YYYY.MM.DD, YYYY年M月D日, or a spreadsheet's serial day number. */
export function readDate(cell: string): Read<string> {
  const text = cell.trim();
  if (text === '') return { value: '' };
  for (const form of DATE_FORMS) {
    const m = form.exec(text);
    if (m) {
      const date = ymd(Number(m[1]), Number(m[3]), Number(m[4]));
      return date ? { value: date } : refuse(cell);
    }
  }
  if (/^\d+(\.\d+)?$/.test(text)) {
    // A serial's fraction is the time of day.
    const serial = Math.floor(Number(text));
    if (serial >= SERIALS.first && serial <= SERIALS.last)
      return { value: new Date(SERIAL_EPOCH_MS + serial * DAY_MS).toISOString().slice(0, 10) };
  }
  return refuse(cell);
}

/** Which mark separates a price's decimals in a column; the other one groups thousands. */
export type DecimalMark = '.' | ',';

/**
 * The column's mark, from all its cells: a comma that ends a number with one
 * or two digits after it, or that follows a point grouping thousands, is a
 * decimal comma ("1.299,50", "3,5"); otherwise the point is the decimal mark
 * and a comma before three digits groups thousands ("1,299").
 */
export function decimalMarkOf(cells: Iterable<string>): DecimalMark {
  for (const cell of cells) if (/\d,\d{1,2}(?!\d)|\.\d{3},/.test(cell)) return ',';
  return '.';
}

// Signs and codes around an amount: "¥1,299", "1.299,50 €", "USD 20", "20元".
const CURRENCY = /^[\s¥￥$€£₩₽₹]+|[\s¥￥$€£₩₽₹]+$|^(?:RMB|CNY|USD|EUR|GBP|JPY|HKD)\s*|\s*(?:RMB|CNY|USD|EUR|GBP|JPY|HKD|元|圆)$/gi;
// What groups thousands besides the other mark: blanks, the no-break and narrow no-break spaces, an apostrophe.
const GROUP = /[\s\u00a0\u202f']/g;

export function readPrice(cell: string, mark: DecimalMark = '.'): Read<number> {
  let text = cell.trim();
  if (text === '') return empty;
  text = text.replace(CURRENCY, '').replace(CURRENCY, '');
  let negative = false;
  // Bookkeeping writes a negative amount in brackets.
  const bracketed = /^\((.*)\)$/.exec(text);
  if (bracketed) [negative, text] = [true, bracketed[1]];
  if (/^[-−]/.test(text)) [negative, text] = [!negative, text.slice(1)];
  text = text.replace(GROUP, '');
  const group = mark === '.' ? ',' : '.';
  const grouped = new RegExp(`^\\d{1,3}(\\${group}\\d{3})+(\\${mark}\\d+)?$`);
  if (grouped.test(text)) text = text.split(group).join('');
  else if (text.includes(group)) return refuse(cell);
  if (mark === ',') text = text.replace(',', '.');
  if (!/^(\d+(\.\d*)?|\.\d+)$/.test(text)) return refuse(cell);
  const value = Number(text);
  return { value: negative ? -value : value };
}

const I32_MAX = 2 ** 31 - 1;

/** A whole number, as "3", "3.0" or "1,000"; an empty cell leaves the quantity to its default. */
export function readQuantity(cell: string): Read<number> {
  const text = cell.trim().replace(/^\+/, '');
  if (text === '') return empty;
  const m = /^(\d{1,3}(?:,\d{3})+|\d+)(?:\.0*)?$/.exec(text);
  const value = m ? Number(m[1].replaceAll(',', '')) : Number.NaN;
  return Number.isSafeInteger(value) && value <= I32_MAX ? { value } : refuse(cell);
}

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

/** This program's own item id; an empty cell is a new item. */
export function readId(cell: string): Read<string> {
  const text = cell.trim();
  if (text === '') return empty;
  return UUID.test(text) ? { value: text.toLowerCase() } : refuse(cell);
}
