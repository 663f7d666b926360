import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { getSettings } from './api';
import { useCall } from './calls';
import { DEFAULT_CATEGORY } from './rules';
import { DEFAULT_AUTO_LOCK_MINUTES } from './store';
import type { AppSettings } from './types';

/** The stored preferences' own defaults. */
export const DEFAULT_SETTINGS: AppSettings = {
  auto_lock_minutes: DEFAULT_AUTO_LOCK_MINUTES,
  default_category: DEFAULT_CATEGORY,
  currency_symbol: '¥',
};

/** The preferences a view shows, and how to wait for the stored ones. */
export interface Preferences {
  /** The defaults until the answer comes, and for good when the read fails. */
  settings: AppSettings;
  /** Resolves with the stored preferences once they are read (the defaults when that fails). */
  read: () => Promise<AppSettings>;
}

/**
 * The preferences as stored when the view was created, read like the rest of
 * its data. Asked as the view appears, before any input can reach it and before
 * the view's own data, so an action can wait for them and the answer arrives first.
 */
export function usePreferences(): Preferences {
  const { call } = useCall();
  const [settings, setSettings] = useState(DEFAULT_SETTINGS);
  const reading = useRef<Promise<AppSettings>>(Promise.resolve(DEFAULT_SETTINGS));
  useLayoutEffect(() => {
    let stored = DEFAULT_SETTINGS;
    const answer = call(getSettings(), (s) => setSettings((stored = s)), { quiet: true });
    reading.current = answer.then(() => stored);
  }, []);
  return { settings, read: () => reading.current };
}
