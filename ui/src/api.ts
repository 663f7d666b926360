import type { ReportInfo } from './report/model';
import type {
  AppSettings,
  BackupInfo,
  DashboardStats,
  FileKind,
  FileRecord,
  ImportRow,
  ImportSummary,
  Item,
  ItemFiles,
  ItemForm,
  StoredFile,
} from './types';

export interface Bridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
}

declare global {
  interface Window {
    stowage: Bridge;
    /** For the window, which asks before closing over unsaved changes. */
    stowageHasUnsavedChanges?: () => boolean;
  }
}

/** The core's answer to an unlock or change with the wrong password. */
export const WRONG_PASSWORD_ERROR = '主密码错误';
/** The core's answer to a guarded call while it is locked. */
export const LOCKED_ERROR = '应用已锁定';
/** The desktop program fires this on the window after it has locked the core itself. */
export const LOCKED_EVENT = 'stowage-locked';

const lockedListeners = new Set<() => void>();

/**
 * Calls `listener` whenever the core turns out to be locked behind the page's
 * back: a call answered with the locked error, or the desktop program's word.
 * Returns the function that stops it.
 */
export function onCoreLocked(listener: () => void): () => void {
  lockedListeners.add(listener);
  window.addEventListener(LOCKED_EVENT, listener);
  return () => {
    lockedListeners.delete(listener);
    window.removeEventListener(LOCKED_EVENT, listener);
  };
}

/**
 * Hands the call to the shell's bridge unchanged; rejections carry the core's
 * error text, and a locked answer is announced before the caller hears of it.
 */
export async function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    // A missing bridge (the page opened outside the shell) rejects like any failed call.
    return (await window.stowage.invoke(cmd, args)) as T;
  } catch (e) {
    announceIfLocked(String(e));
    throw e;
  }
}

/** Tells the listeners when an answer that came by another way than a command is the locked error. */
export function announceIfLocked(error: string): void {
  if (error === LOCKED_ERROR) for (const listener of lockedListeners) listener();
}

export const checkHasMasterPassword = () => invoke<boolean>('check_has_master_password');
export const setupMasterPassword = (password: string) => invoke<null>('setup_master_password', { password });
export const unlock = (password: string) => invoke<null>('unlock', { password });
export const lock = () => invoke<null>('lock');
/** Wraps the same data key under a new password; `current` proves the user may. */
export const changeMasterPassword = (current: string, password: string) =>
  invoke<null>('change_master_password', { current, password });
export const getItems = () => invoke<Item[]>('get_items');
export const createItem = (req: ItemForm) => invoke<Item>('create_item', { req });
export const updateItem = (req: ItemForm & { id: string }) => invoke<null>('update_item', { req });
export const deleteItem = (id: string) => invoke<null>('delete_item', { id });
/** Deletes in one transaction; answers the rows deleted, whole, for restoreItems to put back. */
export const deleteItems = (ids: string[]) => invoke<Item[]>('delete_items', { ids });
/** The items whose warranty ends between two days (YYYY-MM-DD, both included), soonest first. */
export const getWarrantyDue = (from: string, to: string) => invoke<Item[]>('get_warranty_due', { from, to });
export const restoreItems = (items: Item[]) => invoke<null>('restore_items', { items });
/** The fields one change may set on many items at once. */
export type BulkField = 'location' | 'category' | 'status';
/** Sets one field on every item listed, in one transaction: all of them or none. */
export const updateItems = (ids: string[], field: BulkField, value: string) =>
  invoke<null>('update_items', { req: { ids, field, value } });
export const getDashboard = () => invoke<DashboardStats>('get_dashboard');
export const getSettings = () => invoke<AppSettings>('get_settings');
export const saveSettings = (settings: AppSettings) => invoke<null>('save_settings', { settings });
/** The texts the page remembers between starts, by key. */
/** Who a report for the insurer is about, kept with the items. */
export const getReportInfo = () => invoke<ReportInfo>('get_report_info');
export const saveReportInfo = (info: ReportInfo) => invoke<null>('save_report_info', { info });
export const getPageState = () => invoke<Record<string, string>>('get_page_state');
export const setPageState = (key: string, value: string) => invoke<null>('set_page_state', { key, value });
export const exportData = () => invoke<string>('export_data');
export const wipeAllData = () => invoke<null>('wipe_all_data');
export const importData = (text: string) => invoke<ImportSummary>('import_data', { text });
export const importRows = (rows: ImportRow[]) => invoke<ImportSummary>('import_rows', { rows });
export const listBackups = () => invoke<BackupInfo[]>('list_backups');
export const createBackup = () => invoke<BackupInfo>('create_backup');
/** What a restore did besides bringing the snapshot back. */
export interface RestoreOutcome {
  /** Where the damaged database file was moved; null when it was sound and kept. */
  set_aside: string | null;
  /** The snapshot's own master password unlocks from now on, and the core is locked. */
  locked: boolean;
}
export const restoreBackup = (name: string) => invoke<RestoreOutcome>('restore_backup', { name });

/** What check_database found; null fields mean nothing to tell. */
export interface DatabaseHealth {
  read_only: string | null;
  damage: string | null;
  newest_backup: BackupInfo | null;
  log_set_aside: string | null;
  /** The file was too damaged to open at all (why): only the backups can be listed and restored. */
  unopened: string | null;
}

/** The unlock error that marks a record no password can open. */
export const DAMAGED_RECORD_ERROR = '主密码记录已损坏';

/**
 * Starts over with a new master password when the stored record is damaged; `current`
 * is the password just tried, which proves damage the record's shape cannot show.
 */
export const resetDamagedMasterPassword = (password: string, current?: string) =>
  invoke<null>('reset_damaged_master_password', current === undefined ? { password } : { password, current });
export const checkDatabase = () => invoke<DatabaseHealth>('check_database');

export const getItemFiles = (itemId: string) => invoke<ItemFiles>('get_item_files', { item_id: itemId });
/** Links files to the item: ones just uploaded (held by nothing yet) or ones other items hold. */
export const attachFiles = (itemId: string, fileIds: string[]) =>
  invoke<ItemFiles>('attach_files', { item_id: itemId, file_ids: fileIds });
/** Unlinks the file from the item; its bytes go once no item holds it. */
export const detachFile = (itemId: string, fileId: string) =>
  invoke<ItemFiles>('detach_file', { item_id: itemId, file_id: fileId });
export const setFileInfo = (fileId: string, kind: FileKind, caption: string) =>
  invoke<FileRecord>('set_file_info', { file_id: fileId, kind, caption });
export const setMainPhoto = (itemId: string, fileId: string) =>
  invoke<ItemFiles>('set_main_photo', { item_id: itemId, file_id: fileId });
/** Drops uploads no item came to hold: a new item's files when it is not saved. */
export const discardPending = (fileIds: string[]) => invoke<null>('discard_pending', { file_ids: fileIds });
export const listStoredFiles = () => invoke<StoredFile[]>('list_stored_files');
/** Each item with a photo, by id, with the file its rows show. */
export const getMainPhotos = () => invoke<Record<string, string>>('get_main_photos');
/** The desktop's own viewer opens a private copy of the file. */
export const openFileExternally = (fileId: string) => invoke<null>('open_file_externally', { file_id: fileId });
