import { describe, expect, it } from 'vitest';
import { CSV_COLUMNS } from './columns';
import { guessMapping } from './guess';

describe('guessMapping', () => {
  it('knows its own headers in any order', () => {
    expect(guessMapping(['编号', '备注', '名称', '数量', '保修到期'], CSV_COLUMNS)).toEqual([
      'id',
      'notes',
      'name',
      'quantity',
      'warranty_date',
    ]);
  });

  it('knows English names, whatever their case and spelling of blanks', () => {
    expect(
      guessMapping(['Item Name', 'LOCATION', 'qty', 'Purchase Date', 'price', 'Warranty', 'Notes', 'colour'], CSV_COLUMNS),
    ).toEqual(['name', 'location', 'quantity', 'purchase_date', 'purchase_price', 'warranty_date', 'notes', null]);
  });

  it('knows the HB. columns, and joins description and notes into the notes', () => {
    const header = ['HB.import_ref', 'HB.location', 'HB.labels', 'HB.asset_id', 'HB.name', 'HB.quantity',
      'HB.description', 'HB.notes', 'HB.purchase_price', 'HB.purchase_time', 'HB.warranty_expires', 'HB.field.颜色'];
    expect(guessMapping(header, CSV_COLUMNS)).toEqual([null, 'location', null, null, 'name', 'quantity', 'notes',
      'notes', 'purchase_price', 'purchase_date', 'warranty_date', null]);
  });

  it('gives a field to its first column only', () => {
    expect(guessMapping(['名称', 'name', '价格', 'price'], CSV_COLUMNS)).toEqual(['name', null, 'purchase_price', null]);
  });
});
