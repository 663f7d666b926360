import type { Item } from '../types';

/** How a column's cells are written and read back. */
export type CellKind = 'text' | 'quantity' | 'price' | 'date' | 'id';

export interface CsvColumn {
  key: keyof Item;
  /** The header the export writes and the import knows first. */
  label: string;
  kind: CellKind;
}

/** The spreadsheet's columns in their order; the id comes last so that a re-import updates. */
export const CSV_COLUMNS: readonly CsvColumn[] = [
  { key: 'name', label: '名称', kind: 'text' },
  { key: 'category', label: '分类', kind: 'text' },
  { key: 'location', label: '位置', kind: 'text' },
  { key: 'quantity', label: '数量', kind: 'quantity' },
  { key: 'purchase_date', label: '购买日期', kind: 'date' },
  { key: 'purchase_price', label: '购买价格', kind: 'price' },
  { key: 'warranty_date', label: '保修到期', kind: 'date' },
  { key: 'notes', label: '备注', kind: 'text' },
  { key: 'status', label: '状态', kind: 'text' },
  { key: 'id', label: '编号', kind: 'id' },
];
