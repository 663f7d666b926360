// Importing spreadsheets: choosing the file, clicking through the mapping, as a person does.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { writeFile } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { appForTests, eventually, expectToast } from './harness.mjs';

const FIXTURES = resolve(dirname(fileURLToPath(import.meta.url)), '../../tests/fixtures/csv');
const app = appForTests({ password: 'pw-lamp-1987', open: '设置' });

const dialog = () => app.page.getByRole('dialog', { name: '导入 CSV' });
const status = () => app.page.getByRole('status');
const mappingOf = (header) => dialog().getByLabel(`${header} 导入为`);

/** Clicks "导入 CSV", picks `path` in the file chooser and waits for the mapping. */
async function choose(path) {
  const { page } = app;
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByRole('button', { name: '导入 CSV' }).click()]);
  await chooser.setFiles(path);
  await dialog().waitFor();
}

/** Clicks the dialog's import button and waits for the result line. */
async function importAndExpect(summary) {
  await dialog().getByRole('button', { name: /^导入 \d+ 行$/ }).click();
  await dialog().waitFor({ state: 'detached' });
  await eventually(async () => assert.equal(await status().innerText(), summary));
}

const items = async () => (await app.invoke('get_items')).ok;
const byName = async (name) => (await items()).find((i) => i.name === name);
const previewRows = async () =>
  (await dialog().getByRole('table', { name: '预览' }).locator('tbody tr').allInnerTexts()).map((t) => t.split('\t'));

async function deleteAll() {
  for (const item of await items()) await app.invoke('delete_item', { id: item.id });
}

test('a file saved by LibreOffice Calc imports once, and again changes nothing', async () => {
  await choose(join(FIXTURES, 'libreoffice-calc.csv'));
  assert.equal(await dialog().locator('.csv-facts').innerText(), '编码 UTF-8 · 分隔符 逗号 · 3 行');
  for (const [header, field] of [['名称', 'name'], ['购买价格', 'purchase_price'], ['保修到期', 'warranty_date'], ['状态', 'status']])
    assert.equal(await mappingOf(header).inputValue(), field);
  assert.deepEqual((await previewRows())[0], ['2', '投影仪', '电子产品', '客厅', '1', '2024-12-12', '2999', '2026-12-12', '带幕布\n遥控器在抽屉', '在用']);
  await app.shot('csv-mapping');
  await importAndExpect('导入完成：新增 3 项，更新 0 项，未变 0 项');
  assert.equal((await byName('投影仪')).notes, '带幕布\n遥控器在抽屉');
  assert.equal((await byName('折叠椅')).status, '借出');

  await choose(join(FIXTURES, 'libreoffice-calc.csv'));
  await importAndExpect('导入完成：新增 0 项，更新 0 项，未变 3 项');
});

test('an export edited in a spreadsheet updates the item it names and leaves the rest', async () => {
  const { page } = app;
  const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: '导出 CSV' }).click()]);
  const edited = join(app.dataDir, '..', `edited-${process.pid}.csv`);
  // Python's csv rewrites the file as a spreadsheet would, one cell changed.
  execFileSync('python3', ['-c', `
import csv, sys
rows = list(csv.reader(open(sys.argv[1], newline="", encoding="utf-8-sig")))
for r in rows:
    if r[0] == "登山包": r[2] = "车库"
csv.writer(open(sys.argv[2], "w", newline="", encoding="utf-8-sig")).writerows(rows)
`, await download.path(), edited]);
  const before = await byName('登山包');
  await choose(edited);
  assert.equal(await mappingOf('编号').inputValue(), 'id');
  await importAndExpect('导入完成：新增 0 项，更新 1 项，未变 2 项');
  const after = await byName('登山包');
  assert.equal(after.id, before.id);
  assert.equal(after.location, '车库');
  assert.equal((await items()).length, 3);
});

test('a GB18030 file from Excel reads its Chinese, its dates and its prices', async () => {
  await deleteAll();
  await choose(join(FIXTURES, 'excel-gb18030.csv'));
  assert.equal(await dialog().locator('.csv-facts').innerText(), '编码 GB18030 · 分隔符 逗号 · 3 行');
  await importAndExpect('导入完成：新增 3 项，更新 0 项，未变 0 项');
  const got = Object.fromEntries((await items()).map((i) => [i.name, [i.purchase_date, i.purchase_price, i.notes]]));
  assert.deepEqual(got, {
    电饭煲: ['2023-05-20', 399, '美的'],
    羽毛球拍: ['2024-01-03', 1280, '尤尼克斯，一对'],
    '《红楼梦》': ['2023-07-16', 88, '繁體字版 𠀀'],
  });
});

test('a semicolon file with comma decimals reads its English headers and euro prices', async () => {
  await deleteAll();
  await choose(join(FIXTURES, 'semicolon-comma-decimals.csv'));
  assert.equal(await dialog().locator('.csv-facts').innerText(), '编码 UTF-8 · 分隔符 分号 · 3 行');
  await importAndExpect('导入完成：新增 3 项，更新 0 项，未变 0 项');
  const got = Object.fromEntries((await items()).map((i) => [i.name, [i.location, i.quantity, i.purchase_price, i.notes]]));
  assert.deepEqual(got, {
    Kaffeemaschine: ['Küche', 1, 1299.5, 'Garantie; Rechnung im Ordner'],
    Stuhl: ['Esszimmer', 4, 89.9, ''],
    Lampe: ['Flur', 2, 12.5, 'LED, warmweiß'],
  });
});

test('an HB. file keeps its location paths and multi-line notes; a column can be mapped by hand', async () => {
  await deleteAll();
  await choose(join(FIXTURES, 'hb-export.csv'));
  assert.equal(await mappingOf('HB.labels').inputValue(), '');
  await mappingOf('HB.labels').selectOption({ label: '分类' });
  await app.shot('csv-mapping-hb');
  await importAndExpect('导入完成：新增 2 项，更新 0 项，未变 0 项');
  const monitor = await byName('Monitor');
  assert.deepEqual(
    [monitor.location, monitor.category, monitor.quantity, monitor.purchase_price, monitor.purchase_date, monitor.warranty_date],
    ['Home / Office / Desk', 'Electronics;Work', 2, 329.99, '2023-04-01', '2026-04-01'],
  );
  assert.equal(monitor.notes, '27 inch\nBought with the desk.\nDead pixel, top left.\n"Keep the box"');
  // An empty label cell leaves the category to its default.
  assert.equal((await byName('Drill')).category, '其他');
});

test('a short row is reported by its number and imported, not dropped', async () => {
  await deleteAll();
  await choose(join(FIXTURES, 'short-row.csv'));
  const notice = '第 3 行的列数与标题行（4 列）不同：缺少的单元格按空白导入，多出的不导入';
  await dialog().getByText(notice).waitFor();
  await importAndExpect(`导入完成：新增 3 项，更新 0 项，未变 0 项；${notice}`);
  const mop = await byName('拖把');
  assert.deepEqual([mop.location, mop.quantity], ['阳台', 1]);
});

test('an unreadable price refuses the import with its row, unless such cells are left empty', async () => {
  await deleteAll();
  const lines = ['名称,购买价格'];
  for (let i = 2; i <= 13; i++) lines.push(`物品${i},${i}.5`);
  lines.push('旧沙发,约两百');
  const path = join(app.dataDir, '..', `unreadable-${process.pid}.csv`);
  await writeFile(path, `${lines.join('\n')}\n`);
  await choose(path);
  const bad = dialog().locator('td.csv-bad');
  assert.equal(await bad.innerText(), '无法识别 “约两百”');
  await dialog().getByRole('button', { name: '导入 13 行' }).click();
  await expectToast(app.page, '第 14 行 购买价格: 无法识别 “约两百”');
  assert.equal((await items()).length, 0);

  await dialog().getByLabel('无法识别的值留空，照常导入').check();
  await importAndExpect('导入完成：新增 13 项，更新 0 项，未变 0 项');
  assert.equal((await byName('旧沙发')).purchase_price, 0);
});

test("the core's refusal leaves the mapping as the user set it", async () => {
  await deleteAll();
  const id = '00000000-0000-4000-8000-0000000000aa';
  const path = join(app.dataDir, '..', `duplicate-${process.pid}.csv`);
  await writeFile(path, `名称,柜子,编号\n台灯,书房,${id}\n椅子,客厅,${id}\n`);
  await choose(path);
  assert.equal(await mappingOf('柜子').inputValue(), '');
  await mappingOf('柜子').selectOption({ label: '位置' });
  await dialog().getByRole('button', { name: '导入 2 行' }).click();
  await expectToast(app.page, '导入失败: 第 3 行: 编号与第 2 行重复');
  assert.equal(await mappingOf('柜子').inputValue(), 'location');
  assert.equal((await items()).length, 0);

  // The keyboard stays in the dialog, and Escape hands it back to the button that opened it.
  const focused = () => app.page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.textContent);
  await mappingOf('名称').focus();
  await app.page.keyboard.press('Shift+Tab');
  assert.equal(await focused(), '导入 2 行');
  await app.page.keyboard.press('Tab');
  assert.equal(await focused(), '名称 导入为');
  await app.page.keyboard.press('Escape');
  await dialog().waitFor({ state: 'detached' });
  assert.equal((await focused()).trim(), '导入 CSV');
});

test('ten thousand rows import with progress shown', async () => {
  const { page } = app;
  await deleteAll();
  const lines = ['名称,位置,数量,购买价格,备注'];
  for (let i = 0; i < 10_000; i++) lines.push(`物品${i},"柜子 ${i % 40}",${1 + (i % 4)},${i}.25,"第一行\n第二行, ${i}"`);
  const path = join(app.dataDir, '..', `many-${process.pid}.csv`);
  await writeFile(path, lines.join('\r\n'));
  // Every progress line the page shows, as it shows it.
  await page.evaluate(() => {
    window.progressSeen = [];
    new MutationObserver(() => {
      const bar = document.querySelector('[role=progressbar]');
      if (bar && window.progressSeen.at(-1) !== bar.textContent) window.progressSeen.push(bar.textContent);
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
  await choose(path);
  await importAndExpect('导入完成：新增 10000 项，更新 0 项，未变 0 项');
  const seen = await page.evaluate(() => window.progressSeen);
  assert.ok(seen.some((t) => t.startsWith('正在读取')), seen.join(' | '));
  assert.ok(seen.includes('正在导入 10000 行…'), seen.join(' | '));
  assert.equal((await items()).length, 10_000);
});
