import { dayNumber } from './sorting';
import type { Item } from './types';

/** How far ahead and back the dashboard and the list's filters look. */
export const WARRANTY_WINDOW_DAYS = 30;
/** The reminder's preference, in days ahead; 0 turns reminders off. */
export const REMINDER_DAYS_KEY = 'warranty_reminder_days';
export const DEFAULT_REMINDER_DAYS = 30;
/** The day the unlock notice last listed them, and the day the desktop last heard of them. */
export const NOTICE_DAY_KEY = 'warranty_notice_day';
export const NOTIFIED_DAY_KEY = 'warranty_notified_day';

const DAY_MS = 86_400_000;

/** The user's calendar day today, as a day number comparable with dayNumber's. */
export function todayNumber(now = new Date()): number {
  return Math.round(Date.UTC(now.getFullYear(), now.getMonth(), now.getDate()) / DAY_MS);
}

/** A day number written YYYY-MM-DD. */
export function dayText(day: number): string {
  return new Date(day * DAY_MS).toISOString().slice(0, 10);
}

/** Days from today to the warranty's end; null when the item has no date in the form YYYY-MM-DD. */
export function daysLeft(item: Item, today: number): number | null {
  const end = dayNumber(item.warranty_date);
  return end === null ? null : end - today;
}

export type WarrantyFilter = '' | 'soon' | 'ended';
export const WARRANTY_FILTERS: { value: WarrantyFilter; label: string }[] = [
  { value: 'soon', label: '保修将到期' },
  { value: 'ended', label: '已过保' },
];

/** "保修将到期": ends today or within the window; "已过保": ended before today. */
export function warrantyMatches(item: Item, filter: WarrantyFilter, today: number): boolean {
  if (filter === '') return true;
  const left = daysLeft(item, today);
  if (left === null) return false;
  return filter === 'soon' ? left >= 0 && left <= WARRANTY_WINDOW_DAYS : left < 0;
}

export function leftText(left: number): string {
  return left < 0 ? '已过保' : left === 0 ? '今天到期' : `剩余 ${left} 天`;
}

/** The preference as stored: a whole number of days, 0 or more; the default otherwise. */
export function reminderDays(text: string | undefined): number {
  if (text === undefined || !/^\d+$/.test(text)) return DEFAULT_REMINDER_DAYS;
  return Number(text);
}
