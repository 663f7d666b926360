import { type ChildProcessWithoutNullStreams, spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import * as api from './api';
import { ITEM_FIELDS, type Item } from './types';

const invoke = vi.fn();
beforeEach(() => {
  invoke.mockReset().mockResolvedValue(null);
  // An event target, as the page's window is, for the desktop program's word.
  vi.stubGlobal('window', Object.assign(new EventTarget(), { stowage: { invoke } }));
});

describe('command client', () => {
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

// Every wrapper against the real core (stowage-driver, which ctest names):
// the command it names exists and takes the arguments it sends. What the
// command then answers (a wrong password, a missing item) does not matter here.
const driverPath = process.env.STOWAGE_DRIVER;
describe.skipIf(!driverPath)('every wrapper, against the core', () => {
  const password = 'correct horse';
  const settings = { auto_lock_minutes: 5, default_category: '其他', currency_symbol: '¥' };
  const form = { name: 'x', quantity: 1 };
  const blank = { text: '', count: 1, price: 0, maybePrice: null };
  const item = {
    ...Object.fromEntries(ITEM_FIELDS.map((f) => [f.key, blank[f.kind]])),
    id: '00000000-0000-4000-8000-000000000000',
    name: 'x',
    created_at: '2026-01-01T00:00:00Z',
    updated_at: '2026-01-01T00:00:00Z',
  } as unknown as Item;
  // In this order, so that most run unlocked and the lock comes last.
  const calls: Record<string, () => Promise<unknown>> = {
    checkHasMasterPassword: () => api.checkHasMasterPassword(),
    setupMasterPassword: () => api.setupMasterPassword(password),
    unlock: () => api.unlock(password),
    changeMasterPassword: () => api.changeMasterPassword(password, password),
    getItems: () => api.getItems(),
    createItem: () => api.createItem(form),
    updateItem: () => api.updateItem({ ...form, id: item.id }),
    deleteItem: () => api.deleteItem(item.id),
    deleteItems: () => api.deleteItems([item.id]),
    restoreItems: () => api.restoreItems([item]),
    updateItems: () => api.updateItems([item.id], 'location', '书房'),
    getWarrantyDue: () => api.getWarrantyDue('2026-01-01', '2026-12-31'),
    getDashboard: () => api.getDashboard(),
    getSettings: () => api.getSettings(),
    saveSettings: () => api.saveSettings(settings),
    getPageState: () => api.getPageState(),
    setPageState: () => api.setPageState('k', 'v'),
    exportData: () => api.exportData(),
    importData: () => api.importData('{"items":[]}'),
    importRows: () => api.importRows([{ row: 2, name: 'x' }]),
    listBackups: () => api.listBackups(),
    createBackup: () => api.createBackup(),
    restoreBackup: () => api.restoreBackup('none.db'),
    checkDatabase: () => api.checkDatabase(),
    getReportInfo: () => api.getReportInfo(),
    getItemFiles: () => api.getItemFiles(item.id),
    attachFiles: () => api.attachFiles(item.id, [item.id]),
    detachFile: () => api.detachFile(item.id, item.id),
    setFileInfo: () => api.setFileInfo(item.id, '收据', '发票'),
    setMainPhoto: () => api.setMainPhoto(item.id, item.id),
    discardPending: () => api.discardPending([item.id]),
    listStoredFiles: () => api.listStoredFiles(),
    getMainPhotos: () => api.getMainPhotos(),
    openFileExternally: () => api.openFileExternally(item.id),
    saveReportInfo: () => api.saveReportInfo({ owner: '王', address: '', insurer: '', policy_number: '' }),
    resetDamagedMasterPassword: () => api.resetDamagedMasterPassword(password, password),
    wipeAllData: () => api.wipeAllData(),
    lock: () => api.lock(),
  };

  let dir = '';
  let driver: ChildProcessWithoutNullStreams;
  const waiting: ((line: string) => void)[] = [];
  beforeAll(() => {
    dir = mkdtempSync(join(tmpdir(), 'stowage-api-'));
    driver = spawn(driverPath as string, ['--data-dir', dir]);
    createInterface({ input: driver.stdout }).on('line', (line) => waiting.shift()?.(line));
  });
  afterAll(() => {
    driver.stdin.end();
    rmSync(dir, { recursive: true, force: true });
  });
  beforeEach(() => {
    const invoke = (cmd: string, args: Record<string, unknown>) =>
      new Promise((resolve, reject) => {
        waiting.push((line) => {
          const answer = JSON.parse(line);
          'ok' in answer ? resolve(answer.ok) : reject(answer.error);
        });
        driver.stdin.write(`${JSON.stringify({ cmd, args })}\n`);
      });
    vi.stubGlobal('window', Object.assign(new EventTarget(), { stowage: { invoke } }));
  });

  // The client's own machinery; every other function it exports names a command.
  const notWrappers = ['invoke', 'onCoreLocked', 'announceIfLocked'];
  it('has a call here for each wrapper the client exports', () => {
    const wrappers = Object.entries(api)
      .filter(([name, value]) => typeof value === 'function' && !notWrappers.includes(name))
      .map(([name]) => name);
    expect(Object.keys(calls).sort()).toEqual(wrappers.sort());
  });

  it.each(Object.entries(calls))('%s names a command the core takes, with its arguments', async (_, call) => {
    const error = await call().then(
      () => null,
      (e: unknown) => String(e),
    );
    // The core's own words for an unknown command and for refused arguments.
    expect(error ?? '').not.toMatch(/^未找到命令|^命令 /);
  });
});
