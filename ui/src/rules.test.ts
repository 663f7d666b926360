import { describe, expect, it } from 'vitest';
import {
  categoryOptions,
  formatMoney,
  moneyText,
  optionsWith,
  parseMinutes,
  statusColor,
  suggestions,
} from './rules';
import { item } from './items.fixture';

describe('categoryOptions', () => {
  it('lists each category of all loaded items once, in order of first appearance', () => {
    const list = [item('a', { category: '工具' }), item('b', { category: '家具' }), item('c', { category: '工具' }), item('d', { category: '' })];
    expect(categoryOptions(list)).toEqual(['工具', '家具', '']);
  });
});

describe('suggestions', () => {
  it.each([
    ['the given ones first, then the others in use once, trimmed, in pinyin order', ['工具', '其他'], ['玩具 ', '其他', '', '  ', '宠物', '玩具'], ['工具', '其他', '宠物', '玩具']],
    ['one in use with spaces around a given one adds nothing', ['工具'], [' 工具'], ['工具']],
    ['nothing given: only those in use', [], ['车库', '书房', '车库'], ['车库', '书房']],
  ])('%s', (_, first, used, expected) => {
    expect(suggestions(first, used)).toEqual(expected);
  });
});

describe('number fields', () => {
  it.each([
    ['0', 5],
    ['2.5', 2],
    ['', 5],
    ['100', 100],
    ['-2', -2],
  ])('auto-lock minutes %j stores %d', (text, expected) => {
    expect(parseMinutes(text)).toBe(expected);
  });
});

describe('formatMoney', () => {
  it.each([
    [1234.5, '1,234.50'],
    [0, '0.00'],
    [999.994, '999.99'],
    [2.005, '2.00'],
    [16350758.68, '16,350,758.68'],
    [1999999.999, '2,000,000.00'],
    [-3.456, '-3.46'],
    [-1234567.5, '-1,234,567.50'],
    [999999999999999900000, '999,999,999,999,999,868,928.00'],
    [1e21, '1,000,000,000,000,000,000,000.00'],
    [-1.5e22, '-15,000,000,000,000,000,000,000.00'],
  ])('%d shows as %s', (value, expected) => {
    expect(formatMoney(value)).toBe(expected);
  });

  it.each([
    [1234.5, '¥1,234.50'],
    [1e21, '¥1,000,000,000,000,000,000,000.00'],
    [null, '—'],
    [Number.POSITIVE_INFINITY, '—'],
    [Number.NaN, '—'],
  ])('an amount of %d reads %s', (value, expected) => {
    expect(moneyText('¥', value)).toBe(expected);
  });
});

describe('optionsWith', () => {
  it.each([
    ['a listed value keeps the list as it is', '书籍', ['书籍', '其他']],
    ['an unlisted value comes first, so it shows and stays', '花园', ['花园', '书籍', '其他']],
  ])('%s', (_, current, expected) => {
    expect(optionsWith(['书籍', '其他'], current)).toEqual(expected);
  });
});

describe('statusColor', () => {
  it.each([
    ['在用', '#34c759'],
    ['闲置', '#ff9500'],
    ['借出', '#5856d6'],
    ['已损', '#ff3b30'],
    ['已处理', '#8e8e93'],
    ['toString', '#8e8e93'],
  ])('%s → %s', (status, color) => {
    expect(statusColor(status)).toBe(color);
  });
});
