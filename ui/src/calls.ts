import { useAlive } from './hooks';
import { useStore } from './store';

/**
 * Awaits a core call and hands its answer to `use` (awaiting what `use` returns);
 * a failure goes to `fail`. Never rejects: it resolves to whether the call succeeded.
 */
export async function settle<T>(
  answer: Promise<T>,
  use?: (value: T) => unknown,
  fail?: (e: unknown) => void,
): Promise<boolean> {
  let value: T;
  try {
    value = await answer;
  } catch (e) {
    fail?.(e);
    return false;
  }
  await use?.(value);
  return true;
}

/**
 * The core calls of a view. Once the view has gone its answers are dropped and
 * its failures left unsaid; before, a failure shows on the toast unless `quiet`.
 * The resolved success lets the caller act on the store even after the view has gone.
 */
export function useCall() {
  const store = useStore();
  const alive = useAlive();
  const call = <T>(answer: Promise<T>, use?: (value: T) => unknown, { quiet = false } = {}) =>
    settle(
      answer,
      (value) => alive.current && use?.(value),
      (e) => alive.current && !quiet && store.reportError(e),
    );
  return { call, alive };
}
