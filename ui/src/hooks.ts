import { useLayoutEffect, useRef, useState } from 'preact/hooks';

/** Lets a view drop answers that arrive after it has been discarded. */
export function useAlive(): { readonly current: boolean } {
  const alive = useRef(true);
  // A layout effect: a view discarded before its first paint never runs its
  // passive effects, and would then never be marked gone.
  useLayoutEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  return alive;
}

/**
 * One action at a time: `run` does nothing while the last action it started is
 * under way (a second Enter or click before the core has answered the first),
 * and `busy` says whether one is, for the view to show. A ref decides, so two
 * events in one frame cannot both start; the state only redraws.
 */
export function useBusy() {
  const alive = useAlive();
  const running = useRef(false);
  const [busy, setBusy] = useState(false);
  const run = async (action: () => Promise<unknown>): Promise<void> => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      await action();
    } finally {
      running.current = false;
      if (alive.current) setBusy(false);
    }
  };
  return { busy, run };
}

/**
 * A click handler that runs `action` for a single click only: the second click
 * of a double click (and the third...) is not a second save or delete. A key
 * that presses the button counts as a single click.
 */
export const singleClick =
  (action: () => unknown) =>
  (e: MouseEvent): void => {
    if (e.detail <= 1) void action();
  };
