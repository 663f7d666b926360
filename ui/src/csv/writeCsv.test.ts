import Papa from 'papaparse';
import { describe, expect, it } from 'vitest';
import { item as stored } from '../items.fixture';
import type { Item } from '../types';
import { itemsCsv } from './writeCsv';

function item(fields: Partial<Item>): Item {
  return stored('台灯', {
    id: '00000000-0000-4000-8000-000000000001',
    category: '电子产品',
    location: '书房',
    quantity: 2,
    purchase_date: '2025-03-08',
    purchase_price: 1299.5,
    ...fields,
  });
}

describe('itemsCsv', () => {
  it('writes a marked, CRLF text with the Chinese header and the id last', () => {
    const header = '\uFEFF名称,分类,位置,数量,购买日期,购买价格,保修到期,备注,状态,品牌,型号,序列号,购买渠道,当前价值,编号\r\n';
    expect(itemsCsv([item({}), item({ brand: '索尼', serial_number: 'SN-1', current_value: 800 })])).toBe(
      header +
        '台灯,电子产品,书房,2,2025-03-08,1299.5,,,在用,,,,,,00000000-0000-4000-8000-000000000001\r\n' +
        '台灯,电子产品,书房,2,2025-03-08,1299.5,,,在用,索尼,,SN-1,,800,00000000-0000-4000-8000-000000000001\r\n',
    );
    expect(itemsCsv([])).toBe(header);
  });

  it('quotes what would break a field and keeps every value on the way back', () => {
    const awkward = [
      item({ name: '椅子, 折叠', notes: '第一行\n第二行\r\n第三行' }),
      item({ name: '说 "你好"', location: ' 前后空格 ', purchase_price: 0.1 + 0.2 }),
      item({ name: '无价', purchase_price: null as unknown as number }),
    ];
    const text = itemsCsv(awkward);
    expect(text).toContain('"椅子, 折叠"');
    expect(text).toContain('"说 ""你好"""');
    const [, ...rows] = Papa.parse<string[]>(text.slice(1), { skipEmptyLines: true }).data;
    expect(rows.map((r) => [r[0], r[2], r[5], r[7]])).toEqual([
      ['椅子, 折叠', '书房', '1299.5', '第一行\n第二行\r\n第三行'],
      ['说 "你好"', ' 前后空格 ', '0.30000000000000004', ''],
      ['无价', '书房', '', ''],
    ]);
  });

  it('puts an apostrophe before text a spreadsheet would run, not before numbers', () => {
    const [, row] = Papa.parse<string[]>(
      itemsCsv([item({ name: '=HYPERLINK("x")', notes: '@SUM(A1)', location: '-1楼', purchase_price: -5 })]).slice(1),
    ).data;
    expect([row[0], row[2], row[5], row[7]]).toEqual(["'=HYPERLINK(\"x\")", "'-1楼", '-5', "'@SUM(A1)"]);
  });
});
