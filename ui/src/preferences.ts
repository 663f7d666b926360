import { useEffect, useState } from 'preact/hooks';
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

/**
 * The preferences as stored when the view was created, read like the rest of
 * its data. The defaults stand in until the answer comes, and for good when
 * the read fails. Asked before the view's own data, the answer also arrives first.
 */
export function usePreferences(): AppSettings {
  const { call } = useCall();
  const [settings, setSettings] = useState(DEFAULT_SETTINGS);
  useEffect(() => void call(getSettings(), setSettings, { quiet: true }), []);
  return settings;
}
