import type { AppSettings, BackupInfo, DashboardStats, ImportSummary, Item, ItemForm } from './types';

export interface Bridge {
  invoke(cmd: string, args?: Record<string, unknown>, options?: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    stowage: Bridge;
  }
}

/** Hands the call to the shell's bridge unchanged; rejections carry the core's error text. */
export function invoke<T>(cmd: string, args: Record<string, unknown> = {}, options?: unknown): Promise<T> {
  try {
    return window.stowage.invoke(cmd, args, options) as Promise<T>;
  } catch (e) {
    // Without a bridge (the page opened outside the shell) every call fails the same way.
    return Promise.reject(e);
  }
}

export const checkHasMasterPassword = () => invoke<boolean>('check_has_master_password');
export const setupMasterPassword = (password: string) => invoke<null>('setup_master_password', { password });
export const unlock = (password: string) => invoke<null>('unlock', { password });
export const lock = () => invoke<null>('lock');
export const getItems = () => invoke<Item[]>('get_items');
export const createItem = (req: ItemForm) => invoke<Item>('create_item', { req });
export const updateItem = (req: ItemForm & { id: string }) => invoke<null>('update_item', { req });
export const deleteItem = (id: string) => invoke<null>('delete_item', { id });
export const getDashboard = () => invoke<DashboardStats>('get_dashboard');
export const getSettings = () => invoke<AppSettings>('get_settings');
export const saveSettings = (settings: AppSettings) => invoke<null>('save_settings', { settings });
export const exportData = () => invoke<string>('export_data');
export const wipeAllData = () => invoke<null>('wipe_all_data');
export const importData = (text: string) => invoke<ImportSummary>('import_data', { text });
export const listBackups = () => invoke<BackupInfo[]>('list_backups');
export const createBackup = () => invoke<BackupInfo>('create_backup');
export const restoreBackup = (name: string) => invoke<null>('restore_backup', { name });

/** What check_database found; null fields mean nothing to tell. */
export interface DatabaseHealth {
  read_only: string | null;
  damage: string | null;
  newest_backup: string | null;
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
