// Import, backups and the wipe's warning on the settings page, clicked as a person does.
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { test } from 'node:test';
import { appForTests, callsOf, eventually, expectToast, goTo } from './harness.mjs';

const app = appForTests({ password: 'pw-lamp-1987', open: '设置' });

const item = (n, over = {}) => ({
  category: '家具',
  created_at: '2026-01-01T00:00:00+00:00',
  id: `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`,
  location: '客厅',
  name: `导入物品${n}`,
  notes: '',
  purchase_date: '',
  purchase_price: 10.0,
  quantity: 1,
  status: '在用',
  updated_at: '2026-01-02T00:00:00+00:00',
  warranty_date: '',
  ...over,
});

async function fileOf(name, items) {
  const path = join(app.dataDir, '..', `${name}-${process.pid}.json`);
  await writeFile(path, JSON.stringify({ items }, null, 2));
  return path;
}

/** Clicks "导入数据" and picks `path` in the file chooser that opens. */
async function importFile(path) {
  const { page } = app;
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByRole('button', { name: '导入数据' }).click()]);
  assert.equal(await page.getByLabel('选择导入文件').getAttribute('accept'), '.json,.zip,application/json,application/zip');
  await chooser.setFiles(path);
}

const status = () => app.page.getByRole('status');
const backupRows = () => app.page.getByRole('region', { name: '备份' }).getByRole('listitem');

test('importing a file reports the counts, the items view shows them, and a second import changes nothing', async () => {
  const { page } = app;
  const path = await fileOf('two', [item(1), item(2)]);
  await importFile(path);
  await eventually(async () => assert.equal(await status().innerText(), '导入完成：新增 2 项，更新 0 项，未变 0 项'));
  // The import took a snapshot first, of the empty inventory.
  await eventually(async () => assert.equal(await backupRows().count(), 1));
  assert.match(await backupRows().first().innerText(), /0 项/);

  await importFile(path);
  await eventually(async () => assert.equal(await status().innerText(), '导入完成：新增 0 项，更新 0 项，未变 2 项'));

  await goTo(page, '物品');
  await page.getByText('导入物品1').waitFor();
  await page.getByText('导入物品2').waitFor();
  await goTo(page, '设置');
  await app.shot('settings-files');
});

test('a file with one bad item is refused with its position and field, and nothing changes', async () => {
  const before = (await app.invoke('export_data')).ok;
  const imports = callsOf(app.calls, 'import_data').length;
  await importFile(await fileOf('bad', [item(3), item(4, { quantity: '2' })]));
  // A sentence for the user first; the core's own words follow as the details.
  await expectToast(
    app.page,
    '导入失败：文件的第 2 项无法读取\n详情：导入失败: 第 2 项: field `quantity`: invalid type: string "2", expected i32',
  );
  assert.equal(callsOf(app.calls, 'import_data').length, imports + 1);
  assert.equal((await app.invoke('export_data')).ok, before);
});

test('立即备份 adds a row; 恢复 takes a second step and brings the items back', async () => {
  const { page } = app;
  const rows = await backupRows().count();
  await page.getByRole('button', { name: '立即备份' }).click();
  await eventually(async () => assert.equal(await backupRows().count(), rows + 1));
  const newest = backupRows().first();
  assert.match(await newest.innerText(), /2 项/);

  await app.invoke('delete_item', { id: item(1).id });

  // Escape and a click elsewhere disarm; a double click on 恢复 never goes through.
  await newest.getByRole('button', { name: '恢复' }).click();
  await page.keyboard.press('Escape');
  await newest.getByRole('button', { name: '恢复' }).click();
  await page.getByRole('heading', { name: '设置' }).click();
  await newest.getByRole('button', { name: '恢复' }).dblclick();
  await page.getByRole('heading', { name: '设置' }).click();
  await app.invoke('is_unlocked'); // the page sends calls in order: anything it sent before is in
  assert.equal(callsOf(app.calls, 'restore_backup').length, 0);

  await newest.getByRole('button', { name: '恢复' }).click();
  await newest.getByRole('button', { name: '确认恢复' }).click();
  await eventually(async () => assert.match(await status().innerText(), /^已恢复 .+ 的备份$/));
  assert.equal(callsOf(app.calls, 'restore_backup').length, 1);
  assert.equal((await app.invoke('get_items')).ok.length, 2);
  // The state just before the restore was kept too.
  await eventually(async () => assert.equal(await backupRows().count(), rows + 2));
});

test('a snapshot that does not read is listed with why, and offers no 恢复', async () => {
  const { page } = app;
  const rows = await backupRows().count();
  await writeFile(join(app.dataDir, 'backups', '999990-20260101T000000.000Z.db'), 'x'.repeat(8192));
  await page.getByRole('button', { name: '立即备份' }).click();
  await eventually(async () => assert.equal(await backupRows().count(), rows + 2));
  const damaged = backupRows().nth(1);
  assert.match(await damaged.innerText(), /无法使用：无法读取: file is not a database$/);
  assert.equal(await damaged.getByRole('button').count(), 0);
  assert.equal(await backupRows().first().getByRole('button', { name: '恢复' }).count(), 1);
});

test('the wipe warns that backups go too, and takes them', async () => {
  const { page } = app;
  await page.getByRole('button', { name: '清除所有数据' }).click();
  await page.getByText('所有物品、设置、主密码和全部备份都将被删除，无法恢复。').waitFor();
  await page.getByRole('button', { name: '确认清除' }).click();
  await page.getByText('设置主密码以保护数据').waitFor();
  await page.keyboard.type('new-password');
  await page.getByPlaceholder('确认密码').click();
  await page.keyboard.type('new-password');
  await page.keyboard.press('Enter');
  await page.getByRole('heading', { name: '设置' }).waitFor();
  await page.getByText('还没有备份').waitFor();
  assert.deepEqual((await app.invoke('list_backups')).ok, []);
  assert.deepEqual(app.pageErrors, []);
});

test("the window's word on a saved export shows where it went; a failed one shows its error", async () => {
  const { page } = app;
  const report = (detail) =>
    page.evaluate((d) => window.dispatchEvent(new CustomEvent('stowage-download', { detail: d })), detail);
  await report({ path: '/home/用户/下载/items_export.json' });
  await eventually(async () => assert.equal(await status().innerText(), '已导出到 /home/用户/下载/items_export.json'));
  await report({ error: '导出失败: No space left on device' });
  await expectToast(page, '导出失败: No space left on device');
});
