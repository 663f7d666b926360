import { describe, expect, it } from 'vitest';
import { item } from './items.fixture';
import { dayNumber } from './sorting';
import { type WarrantyFilter, dayText, leftText, reminderDays, todayNumber, warrantyMatches } from './warranty';

const today = dayNumber('2026-06-10') as number;

describe('warranty filters', () => {
  it.each([
    ['2026-06-10', 'soon', true],
    ['2026-07-10', 'soon', true],
    ['2026-07-11', 'soon', false],
    ['2026-06-09', 'soon', false],
    ['2026-06-09', 'ended', true],
    ['2001-01-01', 'ended', true],
    ['2026-06-10', 'ended', false],
    ['2026-06-31', 'ended', false],
    ['明年', 'ended', false],
    ['', 'soon', false],
    ['', '', true],
  ] as [string, WarrantyFilter, boolean][])('a warranty ending %j is %s: %s', (date, filter, shown) => {
    expect(warrantyMatches(item('x', { warranty_date: date }), filter, today)).toBe(shown);
  });
});

describe('days', () => {
  it('counts the local calendar day, and writes day numbers back as dates', () => {
    expect(dayText(todayNumber(new Date(2026, 0, 31, 23, 59)))).toBe('2026-01-31');
    expect(dayText(todayNumber(new Date(2026, 1, 1, 0, 1)))).toBe('2026-02-01');
    expect(dayText(today + 21)).toBe('2026-07-01');
  });
  it.each([
    [3, '剩余 3 天'],
    [0, '今天到期'],
    [-1, '已过保'],
  ])('%d days left read %j', (left, text) => expect(leftText(left)).toBe(text));
  it.each([
    [undefined, 30],
    ['45', 45],
    ['0', 0],
    ['-3', 30],
    ['2.5', 30],
    ['', 30],
  ])('the preference %j is %d days', (text, days) => expect(reminderDays(text)).toBe(days));
});
