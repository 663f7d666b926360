import { signal } from '@preact/signals';
import { createContext } from 'preact';
import { useContext } from 'preact/hooks';
import { withoutUploads } from './fileDraft';
import type { EditorDraft } from './itemCheck';
import type { Item } from './types';

export type View = 'unlock' | 'setup' | 'main';
export const PAGES = ['dashboard', 'items', 'settings'] as const;
export type Page = (typeof PAGES)[number];
/** Each page's name, as the sidebar and the window's title show it. */
export const PAGE_LABELS: Record<Page, string> = { dashboard: '仪表盘', items: '物品', settings: '设置' };

/** The items a report is asked of: the whole inventory, or what the items page shows. */
export interface ReportRequest {
  items: readonly Item[];
  scope: 'all' | 'shown';
}

export const ERROR_CLEAR_MS = 3000;
/** The stored preference's own default, in force until the core's value is read. */
export const DEFAULT_AUTO_LOCK_MINUTES = 5;

export function createStore(firstPage: Page = 'dashboard') {
  const view = signal<View>('unlock');
  const page = signal<Page>(firstPage);
  const error = signal('');
  /** Said on the lock screen until the next unlock: what a restore did before it locked. */
  const lockNotice = signal('');
  const autoLockMinutes = signal(DEFAULT_AUTO_LOCK_MINUTES);
  /** An item another page asked the items page to open in the editor, by id. */
  const itemToOpen = signal<string | null>(null);
  /**
   * The open editor's content. Kept here rather than in the items view, which
   * goes when the page locks itself, so that it is there again after unlocking;
   * in memory only, never sent anywhere until saved.
   */
  const draft = signal<EditorDraft | null>(null);
  /** The report shown over the page, which stays as it was under it. */
  const report = signal<ReportRequest | null>(null);
  /**
   * Every non-empty error starts its own clear timer and none is ever cancelled:
   * the first timer to fire clears whatever is shown then, so a second error
   * raised soon after the first may stay for less than the full period.
   */
  // Locked, the core has dropped the uploads no item holds: the kept editor lets them go too.
  const forgetUploads = () => {
    const d = draft.value;
    if (d?.files) draft.value = { ...d, files: withoutUploads(d.files) };
  };
  const setError = (text: string) => {
    error.value = text;
    if (text !== '') {
      setTimeout(() => {
        error.value = '';
      }, ERROR_CLEAR_MS);
    }
  };
  return {
    view,
    page,
    error,
    lockNotice,
    /** The idle minutes after which the main layout locks itself. */
    autoLockMinutes,
    itemToOpen,
    /** Goes to the items page with the editor open on this item. */
    openItem(id: string) {
      itemToOpen.value = id;
      page.value = 'items';
    },
    draft,
    report,
    openReport(request: ReportRequest) {
      report.value = request;
    },
    closeReport() {
      report.value = null;
    },
    setView(v: View) {
      view.value = v;
      // Items shown in a report are not left on screen behind the lock.
      if (v !== 'main') report.value = null;
      if (v === 'main') lockNotice.value = '';
      // A new master password means the data was wiped: nothing of it stays.
      if (v === 'setup') draft.value = null;
      else if (v === 'unlock') forgetUploads();
    },
    setDraft(d: EditorDraft | null) {
      draft.value = d;
    },
    setPage(p: Page) {
      page.value = p;
    },
    setAutoLockMinutes(minutes: number) {
      autoLockMinutes.value = minutes;
    },
    /** The core is locked: the main layout gives way to the unlock form, and `page` stays for the way back. */
    showUnlockIfMain() {
      if (view.value !== 'main') return;
      view.value = 'unlock';
      forgetUploads();
    },
    setError,
    /** Goes to the unlock form, saying why there. */
    lockWithNotice(text: string) {
      lockNotice.value = text;
      view.value = 'unlock';
      report.value = null;
    },
    /** A failed core call: the rejection is the core's error text. */
    reportError(e: unknown) {
      setError(String(e));
    },
  };
}

export type Store = ReturnType<typeof createStore>;

export const StoreContext = createContext<Store | null>(null);

export function useStore(): Store {
  const store = useContext(StoreContext);
  if (!store) throw new Error('useStore outside StoreContext');
  return store;
}
