import { singleClick } from '../hooks';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';

/**
 * The two deliberate steps of an irreversible action: the first click only arms
 * it, and anything the user does outside the group of buttons that follows, or
 * Escape, disarms it again. The listeners go on in the same turn as the arming
 * click, so that even an immediate next key or click is seen. The group's
 * cancel button takes the focus.
 */
export function useTwoStep() {
  const [armed, setArmed] = useState(false);
  const group = useRef<HTMLDivElement>(null);
  const cancel = useRef<HTMLButtonElement>(null);

  useLayoutEffect(() => {
    if (!armed) return;
    cancel.current?.focus();
    const disarm = (e: Event) => {
      const isEscape = e instanceof KeyboardEvent && e.key === 'Escape';
      if (isEscape || !group.current?.contains(e.target as Node)) setArmed(false);
    };
    const events = ['pointerdown', 'keydown', 'focusin'] as const;
    for (const type of events) document.addEventListener(type, disarm, true);
    return () => {
      for (const type of events) document.removeEventListener(type, disarm, true);
    };
  }, [armed]);

  return {
    armed,
    arm: () => setArmed(true),
    disarm: () => setArmed(false),
    group,
    cancel,
    /** Runs `action` for a single click only: the second click of a double click never confirms. */
    confirm: (e: MouseEvent, action: () => void) =>
      singleClick(() => {
        setArmed(false);
        action();
      })(e),
  };
}
