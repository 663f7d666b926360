import { useLayoutEffect } from 'preact/hooks';

/** How long a deletion can be taken back. */
export const UNDO_MS = 8000;

const editable = (target: EventTarget | null) =>
  target instanceof HTMLElement && (target.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(target.tagName));

interface Props {
  text: string;
  onUndo: () => void;
  onExpire: () => void;
}

/**
 * What was just deleted, with the button that brings it back; Ctrl+Z does the
 * same while it shows, except in a field, where it undoes typing. Give it a new
 * key for every deletion, so that its time starts anew.
 */
export function UndoNotice({ text, onUndo, onExpire }: Props) {
  // Layout effects: the time and the key start with the notice drawn, not a frame later.
  useLayoutEffect(() => {
    const timer = setTimeout(onExpire, UNDO_MS);
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && !e.shiftKey && e.key.toLowerCase() === 'z' && !editable(e.target)) {
        e.preventDefault();
        onUndo();
      }
    };
    document.addEventListener('keydown', onKey);
    return () => {
      clearTimeout(timer);
      document.removeEventListener('keydown', onKey);
    };
  }, []);
  return (
    <div
      role="status"
      style={{
        position: 'fixed',
        bottom: '20px',
        left: '50%',
        transform: 'translateX(-50%)',
        display: 'flex',
        alignItems: 'center',
        gap: '6px',
        maxWidth: '60%',
        padding: '8px 12px 8px 20px',
        borderRadius: '8px',
        background: 'var(--text-primary)',
        color: 'var(--bg-primary)',
        fontSize: '14px',
        zIndex: 150,
      }}
    >
      <span style={{ overflowWrap: 'anywhere' }}>{text}</span>
      <span aria-hidden="true">·</span>
      <button
        type="button"
        onClick={onUndo}
        style={{ border: 'none', background: 'none', color: 'var(--accent)', fontWeight: 600, cursor: 'pointer', padding: '2px 6px' }}
      >
        撤销
      </button>
    </div>
  );
}
