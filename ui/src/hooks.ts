import { useEffect, useRef } from 'preact/hooks';

/** Lets a view drop answers that arrive after it has been discarded. */
export function useAlive(): { readonly current: boolean } {
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  return alive;
}
