import { ShieldCheck } from 'lucide-preact';
import type { CSSProperties } from 'preact';
import { useLayoutEffect, useState } from 'preact/hooks';
import { getWarrantyDue } from '../api';
import { useCall } from '../calls';
import { useStore } from '../store';
import type { Item } from '../types';
import { WARRANTY_WINDOW_DAYS, dayText, daysLeft, leftText, todayNumber } from '../warranty';

/**
 * The warranties that end within the next 30 days, soonest first, then those
 * that ended in the last 30; each opens its item. Nothing shows when there are none.
 */
export function WarrantyCard({ style }: { style: CSSProperties }) {
  const store = useStore();
  const { call } = useCall();
  const [due, setDue] = useState<Item[]>([]);
  const today = todayNumber();
  useLayoutEffect(() => {
    void call(
      getWarrantyDue(dayText(today - WARRANTY_WINDOW_DAYS), dayText(today + WARRANTY_WINDOW_DAYS)),
      setDue,
      { quiet: true },
    );
  }, []);
  if (due.length === 0) return null;
  const left = (item: Item) => daysLeft(item, today) ?? 0;
  const rows = [...due.filter((i) => left(i) >= 0), ...due.filter((i) => left(i) < 0).reverse()];
  return (
    <section aria-label="保修提醒" style={style}>
      <h3 style={{ display: 'flex', alignItems: 'center', gap: '8px', fontSize: '15px', fontWeight: 600, marginBottom: '12px' }}>
        <ShieldCheck size={16} color="var(--accent)" /> 保修提醒
      </h3>
      {rows.map((item) => (
        <button
          key={item.id}
          type="button"
          onClick={() => store.openItem(item.id)}
          style={{
            display: 'flex',
            justifyContent: 'space-between',
            width: '100%',
            padding: '6px 0',
            border: 'none',
            borderBottom: '1px solid var(--border)',
            background: 'none',
            color: 'var(--text-primary)',
            textAlign: 'left',
            cursor: 'pointer',
          }}
        >
          <span style={{ minWidth: 0, overflowWrap: 'anywhere' }}>{item.name}</span>
          <span style={{ flexShrink: 0, marginLeft: '12px', fontWeight: 600, color: left(item) < 0 ? 'var(--danger)' : 'var(--accent)' }}>
            {leftText(left(item))}
          </span>
        </button>
      ))}
    </section>
  );
}
