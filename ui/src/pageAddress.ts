import { effect } from '@preact/signals';
import { PAGES, type Page, type Store } from './store';

/**
 * The page that a fragment as `location.hash` gives it ("#items") names;
 * anything else, no fragment included, is the dashboard.
 */
export function pageFromFragment(hash: string): Page {
  const name = hash.slice(1);
  return PAGES.find((page) => page === name) ?? 'dashboard';
}

/**
 * Keeps the shown page in the document's fragment. When the page's process
 * dies the window loads the document again at its last address, and the user
 * unlocks into the page they were on. Replacing the entry adds no history and
 * loads nothing.
 */
export function keepPageInAddress(store: Store): void {
  effect(() => {
    const fragment = `#${store.page.value}`;
    if (location.hash !== fragment) history.replaceState(history.state, '', fragment);
  });
}
