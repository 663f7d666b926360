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
