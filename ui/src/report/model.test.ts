import Papa from 'papaparse';
import { describe, expect, it } from 'vitest';
import { item } from '../items.fixture';
import { reportCsv } from './csv';
import { DEFAULT_OPTIONS, makeReport, NOTE_PART_CHARS, noteParts, warrantyText } from './model';
import { paginate } from './paginate';

const NOW = new Date(2026, 11, 18, 9, 30);

const items = [
  item('台灯', { location: ' 书房 ', category: '家居用品', purchase_price: 129.9, quantity: 3 }),
  item('相机', { location: '书房', category: '电子产品', purchase_price: 0.1, quantity: 7 }),
  item('沙发', { location: '', category: '家具', purchase_price: 3000 }),
  item('旧电视', { location: '客厅', category: '电子产品', purchase_price: 999, status: '已处理' }),
  item('无价', { location: '客厅', category: '', purchase_price: null }),
];

describe('the report of a selection', () => {
  it('groups by place, leaving out what was disposed of, with sums in whole cents', () => {
    const report = makeReport(items, DEFAULT_OPTIONS, NOW);
    expect(report.groups.map((g) => [g.name, g.items.map((i) => i.name), g.cents])).toEqual([
      ['书房', ['台灯', '相机'], 38970 + 70],
      ['客厅', ['无价'], 0],
      ['未填写位置', ['沙发'], 300000],
    ]);
    expect([report.count, report.cents, report.made]).toEqual([4, 339040, '2026-12-18']);
  });

  it('by category, with the disposed items when asked', () => {
    const report = makeReport(items, { ...DEFAULT_OPTIONS, grouping: 'category', leaveOutDisposed: false }, NOW);
    expect(report.groups.map((g) => [g.name, g.items.length, g.cents])).toEqual([
      ['电子产品', 2, 99970],
      ['家居用品', 1, 38970],
      ['家具', 1, 300000],
      ['未分类', 1, 0],
    ]);
    expect(report.count).toBe(5);
  });

  it.each([
    ['2026-12-17', '已过保'],
    ['2026-12-18', '保修剩余 0 天'],
    ['2027-01-18', '保修剩余 31 天'],
    ['', ''],
    ['明年', ''],
  ])('says of a warranty ending %s: "%s"', (warranty_date, text) => {
    expect(warrantyText(item('x', { warranty_date }), makeReport([], DEFAULT_OPTIONS, NOW).today)).toBe(text);
  });
});

describe('notes cut for pages', () => {
  it('keeps short notes whole and cuts long ones at line ends, never losing a character', () => {
    expect(noteParts('  一行  ')).toEqual(['一行']);
    expect(noteParts('')).toEqual([]);
    const lines = Array.from({ length: 30 }, (_, i) => `第 ${i} 行`);
    const parts = noteParts(lines.join('\n'));
    expect(parts.length).toBeGreaterThan(1);
    expect(parts.join('\n')).toBe(lines.join('\n'));
    const long = '长'.repeat(NOTE_PART_CHARS * 2 + 5);
    expect(noteParts(long).map((p) => p.length)).toEqual([NOTE_PART_CHARS, NOTE_PART_CHARS, 5]);
  });
});

describe('blocks dealt onto sheets', () => {
  const h = (height: number, more = {}) => ({ height, ...more });
  it.each([
    ['fill, then the next sheet', [h(40), h(40), h(40)], [[0, 1], [2]]],
    ['a new sheet when asked', [h(10), h(10, { newSheet: true }), h(10)], [[0], [1, 2]]],
    ['a heading moves on with what follows it', [h(70), h(10, { keepWithNext: true }), h(30)], [[0], [1, 2]]],
    ['a block taller than a sheet on a sheet of its own', [h(10), h(150), h(10)], [[0], [1], [2]]],
    ['a heading before a tall block stays where it is', [h(10, { keepWithNext: true }), h(150)], [[0, 1]]],
    [
      'a sheet that starts inside a group has room for its name again',
      [h(60), h(60, { carry: 20 }), h(30, { carry: 20 })],
      [[0], [1], [2]],
    ],
  ])('%s', (_, blocks, sheets) => {
    expect(paginate(blocks, 100)).toEqual(sheets);
  });
});

describe('the CSV of the report', () => {
  it('writes a row per item in the report, group by group, amounts as plain numbers, behind the BOM', () => {
    const report = makeReport(
      [...items, item('=SUM(A1)', { location: '书房', notes: '含,逗号\n两行' })],
      DEFAULT_OPTIONS,
      NOW,
    );
    const text = reportCsv(report);
    expect(text.startsWith('\uFEFF')).toBe(true);
    const rows = Papa.parse<string[]>(text.slice(1), { skipEmptyLines: true }).data;
    expect(rows[0].slice(0, 7)).toEqual(['编号', '名称', '分类', '位置', '数量', '单价', '小计']);
    expect(rows.slice(1).map((r) => [r[1], r[5], r[6]])).toEqual([
      ['台灯', '129.90', '389.70'],
      ['相机', '0.10', '0.70'],
      ["'=SUM(A1)", '0.00', '0.00'],
      ['无价', '', '0.00'],
      ['沙发', '3000.00', '3000.00'],
    ]);
    expect(rows[3][16]).toBe('含,逗号\n两行');
  });
});
