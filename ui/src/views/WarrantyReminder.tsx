import { useLayoutEffect, useState } from 'preact/hooks';
import { getPageState, getWarrantyDue, invoke, setPageState } from '../api';
import { settle } from '../calls';
import { useAlive } from '../hooks';
import type { Item } from '../types';
import { NOTICE_DAY_KEY, NOTIFIED_DAY_KEY, REMINDER_DAYS_KEY, dayText, daysLeft, leftText, reminderDays, todayNumber } from '../warranty';
import { secondaryActionStyle } from './styles';

/** The window's own call that shows a desktop notification; elsewhere it fails, unheard. */
export const NOTIFY_CALL = 'desktop:notify';
// While the window runs, a new day brings its one notification within the hour.
const RECHECK_MS = 60 * 60 * 1000;

const quietly = <T,>(answer: Promise<T>): Promise<T | undefined> => answer.catch(() => undefined);

/** The warranties ending within the preference's days from today, once the day has come to tell of them. */
async function dueToday(): Promise<{ today: string; state: Record<string, string>; items: Item[] } | undefined> {
  const state = await quietly(getPageState());
  if (!state) return undefined;
  const days = reminderDays(state[REMINDER_DAYS_KEY]);
  if (days === 0) return undefined;
  const today = todayNumber();
  const items = await quietly(getWarrantyDue(dayText(today), dayText(today + days)));
  return items && items.length > 0 ? { today: dayText(today), state, items } : undefined;
}

function describe(items: Item[]): string {
  const today = todayNumber();
  return items.map((i) => `${i.name}（${leftText(daysLeft(i, today) ?? 0)}）`).join('、');
}

/**
 * On unlock, once a day, the warranties about to end; and once a day, while
 * the window runs, the same as a desktop notification.
 */
export function WarrantyReminder() {
  const alive = useAlive();
  const [shown, setShown] = useState<Item[]>([]);
  useLayoutEffect(() => {
    const check = async (withNotice: boolean) => {
      const due = await dueToday();
      if (!due || !alive.current) return;
      if (withNotice && due.state[NOTICE_DAY_KEY] !== due.today) {
        setShown(due.items);
        void quietly(setPageState(NOTICE_DAY_KEY, due.today));
      }
      if (due.state[NOTIFIED_DAY_KEY] !== due.today) {
        const sent = await settle(invoke(NOTIFY_CALL, { title: '保修即将到期', body: describe(due.items) }));
        if (sent) void quietly(setPageState(NOTIFIED_DAY_KEY, due.today));
      }
    };
    void check(true);
    const timer = setInterval(() => void check(false), RECHECK_MS);
    return () => clearInterval(timer);
  }, []);
  if (shown.length === 0) return null;
  return (
    <div
      role="region"
      aria-label="保修到期提醒"
      style={{
        display: 'flex',
        alignItems: 'center',
        gap: '12px',
        padding: '10px 24px',
        borderBottom: '1px solid var(--border)',
        background: 'var(--bg-secondary)',
        fontSize: '14px',
      }}
    >
      <span style={{ flex: 1, minWidth: 0, overflowWrap: 'anywhere' }}>保修即将到期：{describe(shown)}</span>
      <button type="button" onClick={() => setShown([])} style={{ ...secondaryActionStyle, padding: '6px 14px' }}>
        知道了
      </button>
    </div>
  );
}
