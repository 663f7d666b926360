import Papa from 'papaparse';
import type { Item } from '../types';
import { CSV_COLUMNS } from './columns';

export const CSV_FILE_NAME = 'items_export.csv';
export const CSV_TYPE = 'text/csv;charset=utf-8';
/** Spreadsheet programs read a file without it in the system's legacy encoding. */
const BOM = '\uFEFF';

/**
 * Text that a spreadsheet would run as a formula when the file is opened: it is
 * written behind an apostrophe, which the import takes off again.
 */
export const FORMULA_START = /^[=+\-@\t\r]/;

function cell(item: Item, key: keyof Item): string | number {
  const value = item[key];
  // A price the core could not give as a number has no figure to write.
  if (value === null || (typeof value === 'number' && !Number.isFinite(value))) return '';
  return value;
}

/**
 * A CSV text of a header and rows, each line ended by CRLF as spreadsheet
 * programs write them (RFC 4180), behind the byte-order mark.
 */
export function csvText(header: readonly string[], rows: readonly (readonly (string | number)[])[]): string {
  const text = Papa.unparse(
    { fields: [...header], data: rows.map((r) => [...r]) },
    { newline: '\r\n', escapeFormulae: FORMULA_START },
  );
  // Papa ends the text after the last row, but after the header when there is none.
  return BOM + (text.endsWith('\r\n') ? text : `${text}\r\n`);
}

/** The items as one CSV text: a header of the fields' names, then a line per item. */
export function itemsCsv(items: readonly Item[]): string {
  return csvText(
    CSV_COLUMNS.map((c) => c.label),
    items.map((item) => CSV_COLUMNS.map(({ key }) => cell(item, key))),
  );
}
