import { describe, expect, it } from 'vitest';
import { decimalMarkOf, readDate, readId, readPrice, readQuantity, readText } from './values';

const bad = (cell: string) => ({ error: `无法识别 “${cell}”` });

describe('readDate', () => {
  it.each([
    ['2025-03-08', '2025-03-08'],
    ['2025/3/8', '2025-03-08'],
    ['2025.03.08', '2025-03-08'],
    ['2025年3月8日', '2025-03-08'],
    ['2025 年 12 月 1 日', '2025-12-01'],
    [' 2024-02-29 ', '2024-02-29'],
    ['2023-01-15T00:00:00Z', '2023-01-15'],
    ['2023-01-15 09:30:00+08:00', '2023-01-15'],
    ['2023-01-15 00:00:00 +0000 UTC', '2023-01-15'],
    ['45000', '2023-03-15'],
    ['45000.75', '2023-03-15'],
    ['', ''],
  ])('%j is %j', (cell, value) => expect(readDate(cell)).toEqual({ value }));

  it.each(['2025-02-29', '2025-13-01', '2025/03-08', '3/8/2025', '2024', '明天', '2025年3月', '99999999'])(
    '%j is refused',
    (cell) => expect(readDate(cell)).toEqual(bad(cell)),
  );
});

describe('readPrice', () => {
  it.each([
    ['1299.5', '.', 1299.5],
    ['¥1,299.50', '.', 1299.5],
    ['￥ 88 元', '.', 88],
    ['$ 20', '.', 20],
    ['USD 1,000,000', '.', 1_000_000],
    ['1.299,50 €', ',', 1299.5],
    ['1 299,50 €', ',', 1299.5],
    ['3,5', ',', 3.5],
    ['1\u202f299,5', ',', 1299.5],
    ['-12.5', '.', -12.5],
    ['(12.50)', '.', -12.5],
    ['0', '.', 0],
    ['.5', '.', 0.5],
  ] as const)('%j with a %j decimal mark is %d', (cell, mark, value) => expect(readPrice(cell, mark)).toEqual({ value }));

  it('leaves an empty cell empty', () => expect(readPrice('  ')).toEqual({ value: undefined }));

  it.each([
    ['约两百', '.'],
    ['12,5', '.'],
    ['1,29', '.'],
    ['1.299,50', '.'],
    ['1299.50', ','],
    ['12..5', '.'],
    ['1e3', '.'],
    ['¥', '.'],
  ] as const)('%j with a %j decimal mark is refused', (cell, mark) => expect(readPrice(cell, mark)).toEqual(bad(cell)));

  it('takes the decimal mark from the whole column', () => {
    expect(decimalMarkOf(['1.299', '12'])).toBe('.');
    expect(decimalMarkOf(['1,299', '1,299.50'])).toBe('.');
    expect(decimalMarkOf(['1.299', '', '3,5 €'])).toBe(',');
    expect(decimalMarkOf(['1.299,00'])).toBe(',');
  });
});

describe('readQuantity', () => {
  it.each([
    ['3', 3],
    [' +12 ', 12],
    ['3.0', 3],
    ['1,000', 1000],
    ['0', 0],
    ['2147483647', 2147483647],
  ])('%j is %d', (cell, value) => expect(readQuantity(cell)).toEqual({ value }));

  it.each(['2.5', '-1', '三', '2147483648', '1,00', '3 个'])('%j is refused', (cell) =>
    expect(readQuantity(cell)).toEqual(bad(cell)),
  );
});

describe('readText and readId', () => {
  it("takes off the apostrophe the export puts before a formula's first sign, and only that", () => {
    expect(readText("'=SUM(A1)")).toEqual({ value: '=SUM(A1)' });
    expect(readText("'-1楼")).toEqual({ value: '-1楼' });
    expect(readText("'引号'")).toEqual({ value: "'引号'" });
    expect(readText(' 前后空格 ')).toEqual({ value: ' 前后空格 ' });
  });

  it('reads this program’s ids in either case and refuses other codes', () => {
    expect(readId('0A1B2C3D-0000-4000-8000-00000000000F')).toEqual({ value: '0a1b2c3d-0000-4000-8000-00000000000f' });
    expect(readId('')).toEqual({ value: undefined });
    expect(readId('000-001')).toEqual(bad('000-001'));
  });
});
