import { beforeEach, describe, expect, it, vi } from 'vitest';
import * as api from './api';

const invoke = vi.fn();
beforeEach(() => {
  invoke.mockReset().mockResolvedValue(null);
  // An event target, as the page's window is, for the desktop program's word.
  vi.stubGlobal('window', Object.assign(new EventTarget(), { stowage: { invoke } }));
});

const settings = { auto_lock_minutes: 5, default_category: '其他', currency_symbol: '¥' };
const form = { name: 'x', quantity: 1 };

describe('command client', () => {
  it.each([
    ['check_has_master_password', () => api.checkHasMasterPassword(), {}],
    ['setup_master_password', () => api.setupMasterPassword(' pw '), { password: ' pw ' }],
    ['unlock', () => api.unlock('pw'), { password: 'pw' }],
    ['lock', () => api.lock(), {}],
    ['get_items', () => api.getItems(), {}],
    ['create_item', () => api.createItem(form), { req: form }],
    ['update_item', () => api.updateItem({ ...form, id: 'i' }), { req: { ...form, id: 'i' } }],
    ['delete_item', () => api.deleteItem('i'), { id: 'i' }],
    ['get_dashboard', () => api.getDashboard(), {}],
    ['get_settings', () => api.getSettings(), {}],
    ['save_settings', () => api.saveSettings(settings), { settings }],
    ['export_data', () => api.exportData(), {}],
    ['wipe_all_data', () => api.wipeAllData(), {}],
    ['import_data', () => api.importData('{"items":[]}'), { text: '{"items":[]}' }],
    ['import_rows', () => api.importRows([{ row: 2, name: 'x' }]), { rows: [{ row: 2, name: 'x' }] }],
    ['list_backups', () => api.listBackups(), {}],
    ['create_backup', () => api.createBackup(), {}],
    ['restore_backup', () => api.restoreBackup('b.db'), { name: 'b.db' }],
    ['reset_damaged_master_password', () => api.resetDamagedMasterPassword('new'), { password: 'new' }],
    ['reset_damaged_master_password', () => api.resetDamagedMasterPassword('new', 'old'), { password: 'new', current: 'old' }],
    ['check_database', () => api.checkDatabase(), {}],
    ['get_item_files', () => api.getItemFiles('i'), { item_id: 'i' }],
    ['attach_files', () => api.attachFiles('i', ['f', 'g']), { item_id: 'i', file_ids: ['f', 'g'] }],
    ['detach_file', () => api.detachFile('i', 'f'), { item_id: 'i', file_id: 'f' }],
    ['set_file_info', () => api.setFileInfo('f', '收据', '发票'), { file_id: 'f', kind: '收据', caption: '发票' }],
    ['set_main_photo', () => api.setMainPhoto('i', 'f'), { item_id: 'i', file_id: 'f' }],
    ['discard_pending', () => api.discardPending(['f']), { file_ids: ['f'] }],
    ['list_stored_files', () => api.listStoredFiles(), {}],
    ['get_main_photos', () => api.getMainPhotos(), {}],
    ['open_file_externally', () => api.openFileExternally('f'), { file_id: 'f' }],
  ] as const)('%s sends its argument object', async (cmd, call, args) => {
    await call();
    expect(invoke).toHaveBeenCalledExactlyOnceWith(cmd, args, undefined);
  });

  it("passes the bridge's rejection through unchanged", async () => {
    invoke.mockRejectedValue('应用已锁定');
    await expect(api.getItems()).rejects.toBe('应用已锁定');
  });

  it('turns a missing bridge into a rejected promise', async () => {
    vi.stubGlobal('window', {});
    await expect(api.lock()).rejects.toBeInstanceOf(TypeError);
  });
});

describe('a core locked behind the page', () => {
  it('is announced before the caller hears the locked answer, and only for that answer', async () => {
    const heard: string[] = [];
    const stop = api.onCoreLocked(() => heard.push('locked'));
    invoke.mockRejectedValueOnce('主密码错误').mockRejectedValue('应用已锁定');
    await api.unlock('x').catch((e) => heard.push(e));
    await api.getItems().catch((e) => heard.push(e));
    stop();
    await api.getItems().catch((e) => heard.push(e));
    expect(heard).toEqual(['主密码错误', 'locked', '应用已锁定', '应用已锁定']);
  });

  it("is announced by the desktop program's event on the window", () => {
    const heard = vi.fn();
    const stop = api.onCoreLocked(heard);
    window.dispatchEvent(new Event(api.LOCKED_EVENT));
    stop();
    window.dispatchEvent(new Event(api.LOCKED_EVENT));
    expect(heard).toHaveBeenCalledOnce();
  });
});
