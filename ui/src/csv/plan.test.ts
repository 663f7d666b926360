import { describe, expect, it } from 'vitest';
import { CSV_COLUMNS } from './columns';
import { type Sheet, firstProblem, importRowsOf, planImport, problemCount } from './plan';

const sheet = (header: string[], ...rows: string[][]): Sheet => ({
  header,
  rows: rows.map((cells, i) => ({ line: i + 2, cells })),
});

describe('planImport', () => {
  it('reads each mapped cell by its field, joins the notes and leaves out what keeps a default', () => {
    const s = sheet(
      ['名称', '价格', '说明', '备注', '分类', '日期', '颜色'],
      ['台灯', '1.299,50 €', '可调', '白色', '', '2025年3月8日', '白'],
      ['椅子', '12,00', '', '折叠', '家具', '45000', '黑'],
    );
    const plan = planImport(s, ['name', 'purchase_price', 'notes', 'notes', 'category', 'purchase_date', null], CSV_COLUMNS);
    expect(plan).toEqual({
      rows: [
        { line: 2, values: { name: '台灯', purchase_price: 1299.5, notes: '可调\n白色', purchase_date: '2025-03-08' }, errors: {} },
        {
          line: 3,
          values: { name: '椅子', purchase_price: 12, notes: '折叠', category: '家具', purchase_date: '2023-03-15' },
          errors: {},
        },
      ],
      uneven: [],
    });
  });

  it('marks what it cannot read and counts rows of another width, keeping them', () => {
    const s = sheet(['名称', '数量', '购买价格'], ['台灯', '2', '约两百'], ['椅子'], ['书', '1', '5', '多余'], ['', '三', '']);
    const plan = planImport(s, ['name', 'quantity', 'purchase_price'], CSV_COLUMNS);
    expect(plan.uneven).toEqual([3, 4]);
    expect(plan.rows.map((r) => [r.values, r.errors])).toEqual([
      [{ name: '台灯', quantity: 2 }, { purchase_price: '无法识别 “约两百”' }],
      [{ name: '椅子' }, {}],
      [{ name: '书', quantity: 1, purchase_price: 5 }, {}],
      [{ name: '' }, { quantity: '无法识别 “三”' }],
    ]);
    expect(problemCount(plan)).toBe(3);
    expect(firstProblem(plan, CSV_COLUMNS)).toBe('第 2 行 购买价格: 无法识别 “约两百”');
  });
});

describe('importRowsOf', () => {
  const s = sheet(['名称', '购买价格', '编号'], ['台灯', '12', ''], ['椅子', '约两百', '00000000-0000-4000-8000-000000000001']);
  const plan = planImport(s, ['name', 'purchase_price', 'id'], CSV_COLUMNS);

  it('refuses with the row, the column and why, unless unreadable cells are to be left empty', () => {
    expect(importRowsOf(plan, CSV_COLUMNS, false)).toEqual({ refused: '第 3 行 购买价格: 无法识别 “约两百”' });
    expect(importRowsOf(plan, CSV_COLUMNS, true)).toEqual({
      rows: [
        { row: 2, name: '台灯', purchase_price: 12 },
        { row: 3, name: '椅子', id: '00000000-0000-4000-8000-000000000001' },
      ],
    });
  });

  it('refuses a row without a name either way', () => {
    const nameless = planImport(sheet(['名称', '数量'], ['台灯', '1'], ['  ', 'x']), ['name', 'quantity'], CSV_COLUMNS);
    for (const leaveEmpty of [false, true])
      expect(importRowsOf(nameless, CSV_COLUMNS, leaveEmpty)).toEqual({
        refused: leaveEmpty ? '第 3 行 名称: 不能为空' : '第 3 行 数量: 无法识别 “x”',
      });
  });
});
