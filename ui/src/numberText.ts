/**
 * Reading the numbers people type into the editor: "1,299", "1 299,50", "１２"
 * from a full-width input method. Nothing is rounded or replaced: a text that is
 * not a number the field can store comes back as the reason why, for the field.
 */

export type Reading<T> = { value: T } | { error: string };

/** The largest quantity the core stores (a 32-bit signed integer). */
export const MAX_QUANTITY = 2 ** 31 - 1;
/** Beyond this a double no longer holds every cent exactly. */
export const MAX_PRICE = Math.floor(Number.MAX_SAFE_INTEGER / 100);

const CURRENCY_SIGNS = /^[¥￥$€£]/;

/** Full-width digits and marks become their ASCII forms; spaces around go. */
function normal(text: string): string {
  return text.normalize('NFKC').trim();
}

/**
 * The digits of a whole part, with thousands separators where people put them
 * ("12,345", "12 345"): every group after the first has three digits. Null
 * when the separators stand anywhere else.
 */
function wholeDigits(text: string, separators: string): string | null {
  if (/^\d+$/.test(text)) return text;
  if (separators === '') return null;
  const sep = `[${separators.replace(/[\]\\^-]/g, '\\$&')}]`;
  if (!new RegExp(`^\\d{1,3}(${sep}\\d{3})+$`).test(text)) return null;
  return text.replace(/\D/g, '');
}

/**
 * Splits a number's text into its whole and fraction digits. A comma or a point
 * may be the decimal mark: of two kinds of marks the last one is; a lone comma
 * followed by one or two digits is too ("12,5"); otherwise a comma groups
 * thousands ("1,299"). Spaces only group.
 */
function splitNumber(text: string): { whole: string; fraction: string } | null {
  if (!/^[\d.,\s]+$/.test(text)) return null;
  const lastPoint = text.lastIndexOf('.');
  const lastComma = text.lastIndexOf(',');
  let mark: '.' | ',' | null = null;
  if (lastPoint >= 0 && lastComma >= 0) mark = lastPoint > lastComma ? '.' : ',';
  else if (lastPoint >= 0) mark = text.indexOf('.') === lastPoint ? '.' : null;
  else if (lastComma >= 0) mark = text.indexOf(',') === lastComma && /,\d{1,2}$/.test(text) ? ',' : null;

  const at = mark === null ? -1 : text.lastIndexOf(mark);
  const wholeText = at < 0 ? text : text.slice(0, at);
  const fraction = at < 0 ? '' : text.slice(at + 1);
  if (!/^\d*$/.test(fraction)) return null;
  const groupMarks = ' \u00a0\u202f' + (mark === ',' ? '.' : ',') + (mark === null && lastPoint >= 0 ? '.' : '');
  const whole = wholeText === '' ? '' : wholeDigits(wholeText, groupMarks);
  if (whole === null || whole + fraction === '') return null;
  return { whole, fraction };
}

/** A quantity: a whole number from 1 up to the core's limit. */
export function readQuantity(text: string): Reading<number> {
  const t = normal(text);
  if (t === '') return { error: '请输入数量' };
  if (/^-\s*\d/.test(t)) return { error: '数量至少为 1' };
  const parts = splitNumber(t);
  if (!parts) return { error: '数量须为整数' };
  if (/[1-9]/.test(parts.fraction)) return { error: '数量须为整数' };
  const digits = parts.whole.replace(/^0+(?=\d)/, '');
  if (digits === '' || /^0+$/.test(digits)) return { error: '数量至少为 1' };
  if (digits.length > 10 || Number(digits) > MAX_QUANTITY) return { error: '数量太大' };
  return { value: Number(digits) };
}

/**
 * A price: empty (no price), or a number of at least 0 with at most two
 * decimals, a leading currency sign allowed.
 */
export function readPrice(text: string): Reading<number | null> {
  const t = normal(text).replace(CURRENCY_SIGNS, '').trim();
  if (t === '') return { value: null };
  if (/^-\s*[\d.,]/.test(t)) return { error: '价格不能为负数' };
  const parts = splitNumber(t);
  if (!parts) return { error: '价格须为数字，如 1,299.50' };
  if (parts.fraction.length > 2) return { error: '价格最多两位小数' };
  const value = Number(`${parts.whole || '0'}.${parts.fraction || '0'}`);
  if (value > MAX_PRICE) return { error: '价格太大' };
  return { value };
}
