/**
 * The editor's dates are typed, year first, as Chinese households write them:
 * "20240501", "2024-5-1", "2024/05/01" and "2024年5月1日" all become
 * "2024-05-01". A text field rather than the engine's date field: that one
 * takes the order of whatever locale the engine was started in, and the window
 * and the browsers differ.
 */

const LIMITS = [4, 2, 2];

/**
 * The field's text after a keystroke that added to it: a full year or month
 * moves on to the next part, a separator after a one-digit month or day pads it.
 */
export function typedDate(text: string): string {
  const chars = text.normalize('NFKC').replace(/[年月日/.\s]/g, '-');
  const parts = [''];
  for (const c of chars) {
    const i = parts.length - 1;
    if (c === '-') {
      if (parts[i] === '') continue;
      if (i > 0) parts[i] = parts[i].padStart(2, '0');
      if (i < 2) parts.push('');
    } else if (/\d/.test(c)) {
      if (parts[i].length === LIMITS[i]) {
        if (i === 2) break;
        parts.push('');
      }
      parts[parts.length - 1] += c;
    }
  }
  const last = parts.length - 1;
  const out = parts.join('-');
  return last < 2 && parts[last].length === LIMITS[last] ? `${out}-` : out;
}

/** An empty date or a real calendar day as YYYY-MM-DD; otherwise why not. */
export function dateError(text: string): string | undefined {
  if (text === '') return undefined;
  const m = text.match(/^(\d{4})-(\d{2})-(\d{2})$/);
  if (m) {
    const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
    const day = new Date(Date.UTC(y, mo - 1, d));
    if (day.getUTCFullYear() === y && day.getUTCMonth() === mo - 1 && day.getUTCDate() === d) return undefined;
  }
  return '日期无效，请按 年-月-日 填写，如 2024-05-01';
}

/** A date whose day was typed as one digit, once the user has moved on: "2024-05-1" is the first. */
export function finishedDate(text: string): string {
  return text.replace(/^(\d{4}-\d{2}-)(\d)$/, '$10$2');
}
