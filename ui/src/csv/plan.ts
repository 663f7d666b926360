import type { ImportRow } from '../types';
import type { CellKind, CsvColumn } from './columns';
import { JOINED_FIELDS } from './guess';
import { type DecimalMark, type Read, decimalMarkOf, readDate, readId, readPrice, readQuantity, readText } from './values';

/** A file's cells: the header row, then the rest with the number a spreadsheet shows beside them (the header is 1). */
export interface Sheet {
  header: string[];
  rows: { line: number; cells: string[] }[];
}

/** For each column of the file, the key of the field it fills, or null. */
export type Mapping = (string | null)[];

type Value = string | number;

export interface PlannedRow {
  line: number;
  /** What each filled field will hold; a field without a key is left to the core. */
  values: Record<string, Value>;
  /** The fields whose cell could not be read, with why. */
  errors: Record<string, string>;
}

export interface Plan {
  rows: PlannedRow[];
  /** Rows with more or fewer cells than the header: missing cells count as empty, extra ones are not imported. */
  uneven: number[];
}

// Empty cells of these take the core's default for a new item and keep a
// stored one's value: no item is without them.
const KEPT_WHEN_EMPTY = new Set(['category', 'status']);

function reader(kind: CellKind, mark: DecimalMark): (cell: string) => Read<Value> {
  switch (kind) {
    case 'quantity':
      return readQuantity;
    case 'price':
      return (cell) => readPrice(cell, mark);
    case 'date':
      return readDate;
    case 'id':
      return readId;
    case 'text':
      return readText;
  }
}

/** Every row read through the mapping; nothing is left out, nothing refused yet. */
export function planImport(sheet: Sheet, mapping: Mapping, columns: readonly CsvColumn[]): Plan {
  const byKey = new Map(columns.map((c) => [c.key as string, c]));
  const mapped = mapping.flatMap((key, at) => {
    const column = key === null ? undefined : byKey.get(key);
    if (!column) return [];
    const mark = column.kind === 'price' ? decimalMarkOf(sheet.rows.map((r) => r.cells[at] ?? '')) : '.';
    return [{ at, column, read: reader(column.kind, mark) }];
  });
  const width = sheet.header.length;
  const uneven: number[] = [];
  const rows = sheet.rows.map(({ line, cells }) => {
    if (cells.length !== width) uneven.push(line);
    const values: Record<string, Value> = {};
    const errors: Record<string, string> = {};
    for (const { at, column, read } of mapped) {
      const key = column.key as string;
      const cell = cells[at] ?? '';
      const got = read(cell);
      if ('error' in got) errors[key] = got.error;
      else if (got.value === undefined || (got.value === '' && KEPT_WHEN_EMPTY.has(key))) continue;
      else if (JOINED_FIELDS.has(key) && typeof values[key] === 'string')
        values[key] = [values[key], got.value].filter((v) => v !== '').join('\n');
      else values[key] = got.value;
    }
    return { line, values, errors };
  });
  return { rows, uneven };
}

const hasName = (row: PlannedRow) => String(row.values.name ?? '').trim() !== '';

/** The first unreadable cell, as the import's refusal words it. */
export function firstProblem(plan: Plan, columns: readonly CsvColumn[]): string | undefined {
  const label = new Map(columns.map((c) => [c.key as string, c.label]));
  for (const row of plan.rows) {
    for (const [key, why] of Object.entries(row.errors)) return `第 ${row.line} 行 ${label.get(key)}: ${why}`;
    if (!hasName(row)) return `第 ${row.line} 行 ${label.get('name')}: 不能为空`;
  }
  return undefined;
}

export const problemCount = (plan: Plan) =>
  plan.rows.reduce((n, row) => n + Object.keys(row.errors).length + (hasName(row) ? 0 : 1), 0);

/**
 * The rows to send, or the refusal: an unreadable cell refuses the import
 * unless `leaveEmpty`, which drops such cells' values; a row without a name
 * is refused either way.
 */
export function importRowsOf(
  plan: Plan,
  columns: readonly CsvColumn[],
  leaveEmpty: boolean,
): { rows: ImportRow[] } | { refused: string } {
  const rows: ImportRow[] = [];
  for (const row of plan.rows) {
    if (!leaveEmpty && Object.keys(row.errors).length > 0) return { refused: firstProblem({ rows: [row], uneven: [] }, columns)! };
    if (!hasName(row)) return { refused: firstProblem({ rows: [{ ...row, errors: {} }], uneven: [] }, columns)! };
    rows.push({ row: row.line, ...row.values } as ImportRow);
  }
  return { rows };
}
