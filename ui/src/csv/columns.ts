import { EDITABLE_KEYS, type EditableKey, ITEM_FIELDS, type Item } from '../types';

/** How a column's cells are written and read back. */
export type CellKind = 'text' | 'quantity' | 'price' | 'date' | 'id';

export interface CsvColumn {
  key: keyof Item;
  /** The header the export writes and the import knows first. */
  label: string;
  kind: CellKind;
}

type CsvKey = EditableKey | 'id';

/** The header of each field in a spreadsheet; a field the item gains needs one here. */
const LABELS: Record<CsvKey, string> = {
  name: '名称',
  category: '分类',
  location: '位置',
  quantity: '数量',
  purchase_date: '购买日期',
  purchase_price: '购买价格',
  warranty_date: '保修到期',
  notes: '备注',
  status: '状态',
  brand: '品牌',
  model: '型号',
  serial_number: '序列号',
  purchase_place: '购买渠道',
  current_value: '当前价值',
  id: '编号',
};

/** The text fields that hold a date, written YYYY-MM-DD. */
const DATES: ReadonlySet<CsvKey> = new Set(['purchase_date', 'warranty_date']);

function kindOf(key: CsvKey): CellKind {
  if (key === 'id') return 'id';
  if (DATES.has(key)) return 'date';
  const { kind } = ITEM_FIELDS.find((f) => f.key === key)!;
  // Every other kind of number is an amount of money.
  return kind === 'text' ? 'text' : kind === 'count' ? 'quantity' : 'price';
}

/**
 * The spreadsheet's columns: every field the user can edit, in the item's own
 * order, then the id, last so that a re-import updates.
 */
export const CSV_COLUMNS: readonly CsvColumn[] = [...EDITABLE_KEYS, 'id' as const].map((key) => ({
  key,
  label: LABELS[key],
  kind: kindOf(key),
}));
