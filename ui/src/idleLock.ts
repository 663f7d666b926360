import { useLayoutEffect, useRef } from 'preact/hooks';
import { getSettings, lock } from './api';
import { settle } from './calls';
import type { Store } from './store';

/**
 * What counts as the user being there. Text that arrives without key events
 * (an input method's commit, a paste from the pointer) is typing too.
 */
const INPUT_EVENTS = ['keydown', 'input', 'pointerdown', 'pointermove', 'wheel', 'touchstart'] as const;
// setTimeout's longest delay; a longer wait simply takes more than one step.
const LONGEST_DELAY_MS = 2 ** 31 - 1;

/**
 * The idle time that locks, for a stored number of minutes. The settings field
 * takes any typed whole number, but less than a minute would lock the user out
 * again as soon as they unlock, with no way left to change it.
 */
export function idleLimitMs(minutes: number): number {
  return Math.max(1, minutes) * 60_000;
}

export interface IdleWatch {
  /** A new limit, counted from the last input already seen. */
  setLimit(ms: number): void;
  stop(): void;
}

/**
 * Calls `onIdle` once, when `limitMs` have passed without user input. Time is
 * read from the clock whenever anything happens rather than summed from timer
 * ticks, so a throttled or suspended page that wakes late locks at once: on its
 * next timer, on becoming visible or focused, or on the very input that wakes it.
 */
export function watchIdle(limitMs: number, onIdle: () => void): IdleWatch {
  let limit = limitMs;
  let lastInput = Date.now();
  let timer: ReturnType<typeof setTimeout> | undefined;
  let stopped = false;

  const expired = () => Date.now() - lastInput >= limit;
  const check = () => {
    if (stopped) return;
    clearTimeout(timer);
    if (expired()) {
      stop();
      onIdle();
      return;
    }
    timer = setTimeout(check, Math.min(lastInput + limit - Date.now(), LONGEST_DELAY_MS));
  };
  // Only the time is noted; the pending timer finds the later deadline when it fires.
  const input = () => {
    if (expired()) check();
    else lastInput = Date.now();
  };
  const listen = { capture: true, passive: true } as const;
  function stop() {
    stopped = true;
    clearTimeout(timer);
    for (const type of INPUT_EVENTS) window.removeEventListener(type, input, listen);
    document.removeEventListener('visibilitychange', check);
    window.removeEventListener('focus', check);
  }

  for (const type of INPUT_EVENTS) window.addEventListener(type, input, listen);
  document.addEventListener('visibilitychange', check);
  window.addEventListener('focus', check);
  check();
  return {
    setLimit(ms) {
      limit = ms;
      check();
    },
    stop,
  };
}

/**
 * While the main layout shows, locks the core after the stored idle minutes
 * and puts up the unlock form; `page` stays, so unlocking returns to the same
 * view. An open editor's text stays in the store, in memory, and shows again
 * after unlocking.
 */
export function useIdleLock(store: Store) {
  const main = store.view.value === 'main';
  const minutes = store.autoLockMinutes.value;
  const watch = useRef<IdleWatch | null>(null);

  // Layout effects: the watch is in place as the main layout appears, so no
  // input made at once can slip past it.
  useLayoutEffect(() => {
    if (!main) return;
    // The preference may have been changed since the page last read it.
    void settle(getSettings(), (s) => store.setAutoLockMinutes(s.auto_lock_minutes));
    const w = watchIdle(idleLimitMs(store.autoLockMinutes.value), async () => {
      // Even a failed call leaves the screen locked: what matters most is that
      // nothing stays on show.
      await settle(lock());
      store.showUnlockIfMain();
    });
    watch.current = w;
    return () => {
      w.stop();
      watch.current = null;
    };
  }, [main]);

  useLayoutEffect(() => watch.current?.setLimit(idleLimitMs(minutes)), [minutes]);
}
