import { Trash2 } from 'lucide-preact';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { actionStyle } from './styles';

const dangerStyle = { ...actionStyle, border: 'none', background: '#ff3b30', color: '#fff', fontWeight: 600 };

/**
 * Wiping is irreversible, so it takes two deliberate steps: the first click only
 * arms it, and anything the user does outside the two buttons that follow, or
 * Escape, disarms it again. The second click of a double click never confirms.
 * The listeners go on in the same turn as the arming click, so that even an
 * immediate next key or click is seen.
 */
export function WipeButton({ onConfirm }: { onConfirm: () => void }) {
  const [armed, setArmed] = useState(false);
  const group = useRef<HTMLDivElement>(null);
  const cancel = useRef<HTMLButtonElement>(null);

  useLayoutEffect(() => {
    if (!armed) return;
    cancel.current?.focus();
    const disarm = (e: Event) => {
      const escape = e instanceof KeyboardEvent && e.key === 'Escape';
      if (escape || !group.current?.contains(e.target as Node)) setArmed(false);
    };
    const events = ['pointerdown', 'keydown', 'focusin'] as const;
    for (const type of events) document.addEventListener(type, disarm, true);
    return () => {
      for (const type of events) document.removeEventListener(type, disarm, true);
    };
  }, [armed]);

  if (!armed) {
    return (
      <button type="button" onClick={() => setArmed(true)} style={dangerStyle}>
        <Trash2 size={16} color="#fff" /> 清除所有数据
      </button>
    );
  }
  return (
    <div ref={group} role="group" style={{ display: 'flex', gap: '8px' }}>
      <button
        ref={cancel}
        type="button"
        onClick={() => setArmed(false)}
        style={{
          ...actionStyle,
          flex: 1,
          border: '1px solid var(--border)',
          background: 'var(--bg-secondary)',
          color: 'var(--text-primary)',
        }}
      >
        取消
      </button>
      <button
        type="button"
        onClick={(e) => {
          if (e.detail > 1) return;
          setArmed(false);
          onConfirm();
        }}
        style={{ ...dangerStyle, flex: 1 }}
      >
        <Trash2 size={16} color="#fff" /> 确认清除
      </button>
    </div>
  );
}
