import { useLayoutEffect, useRef } from 'preact/hooks';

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
