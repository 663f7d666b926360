import { describe, expect, it } from 'vitest';
import { item } from './items.fixture';
import { dayNumber, parseSort, sortOrder, sortText, type SortChoice } from './sorting';
import type { Item } from './types';

const sorted = (items: Item[], sort: SortChoice) => Array.from(sortOrder(items, sort), (i) => items[i].name);

describe('sorting the list', () => {
  it.each([
    // Pinyin order: a, bing, dian, er, sha, zhong; not the order of code points.
    [['中文', '沙发', '阿胶', '耳机', '冰箱', '电视'], ['阿胶', '冰箱', '电视', '耳机', '沙发', '中文']],
    [['书桌', '书架', '沙发', '手机'], ['沙发', '手机', '书架', '书桌']],
    [['台灯 2', '台灯 10', '台灯 1'], ['台灯 1', '台灯 10', '台灯 2']],
  ])('names %j sort as %j', (names, expected) => {
    const items = names.map((n) => item(n));
    expect(sorted(items, { field: 'name', descending: false })).toEqual(expected);
    expect(sorted(items, { field: 'name', descending: true })).toEqual([...expected].reverse());
  });

  const dated = [
    item('无日期', { purchase_date: '' }),
    item('早', { purchase_date: '2023-01-05', purchase_price: 30 }),
    item('坏日期', { purchase_date: '2024-02-30', purchase_price: 0 }),
    item('晚', { purchase_date: '2025-12-31', purchase_price: 5 }),
    item('文字', { purchase_date: '去年', purchase_price: null }),
  ];
  it.each([
    ['purchase_date', false, ['早', '晚', '无日期', '坏日期', '文字']],
    ['purchase_date', true, ['晚', '早', '无日期', '坏日期', '文字']],
    ['purchase_price', false, ['晚', '早', '无日期', '坏日期', '文字']],
    ['purchase_price', true, ['早', '晚', '无日期', '坏日期', '文字']],
  ] as const)('items without a %s go last, %s descending too', (field, descending, expected) => {
    expect(sorted(dated, { field, descending })).toEqual(expected);
  });

  it('keeps equal keys in the order loaded, in both directions', () => {
    const items = ['甲', '乙', '丙', '丁'].map((n, i) => item(n, { quantity: i % 2 === 0 ? 1 : 3 }));
    expect(sorted(items, { field: 'quantity', descending: false })).toEqual(['甲', '丙', '乙', '丁']);
    expect(sorted(items, { field: 'quantity', descending: true })).toEqual(['乙', '丁', '甲', '丙']);
  });

  it('sorts by the last change, fractions of a second included', () => {
    const items = [
      item('b', { updated_at: '2026-03-01T10:00:00.500+00:00' }),
      item('a', { updated_at: '2026-03-01T10:00:00+00:00' }),
      item('c', { updated_at: '2026-03-02T09:00:00.123456+00:00' }),
    ];
    expect(sorted(items, { field: 'updated_at', descending: true })).toEqual(['c', 'b', 'a']);
  });
});

describe('the remembered choice', () => {
  it('reads back what it wrote, and falls back to the category order on anything else', () => {
    const choice: SortChoice = { field: 'warranty_date', descending: true };
    expect(parseSort(sortText(choice))).toEqual(choice);
    for (const text of [undefined, '', 'name', 'name:up', 'colour:asc', 'name:asc:x'])
      expect(parseSort(text)).toEqual({ field: 'category', descending: false });
  });
});

describe('dayNumber', () => {
  it.each([
    ['2024-02-29', true],
    ['2023-02-29', false],
    ['2024-13-01', false],
    ['2024-1-01', false],
    [' 2024-01-01', false],
    ['2024/01/01', false],
  ])('%j is a date: %s', (text, isDate) => {
    expect(dayNumber(text) !== null).toBe(isDate);
  });
});
