// Spreadsheets in and out, clicked through as a person does.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFile, mkdir, mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { appForTests, expectToast, goTo } from './harness.mjs';

const app = appForTests({ password: 'pw-lamp-1987', open: '设置' });

const HEADER = ['名称', '分类', '位置', '数量', '购买日期', '购买价格', '保修到期', '备注', '状态', '品牌', '型号', '序列号', '购买渠道', '当前价值', '编号'];

/** The file as Python's csv module reads it, the way a spreadsheet program would. */
function readWithPython(path) {
  const script = 'import csv,json,sys\nwith open(sys.argv[1], newline="", encoding="utf-8-sig") as f: print(json.dumps(list(csv.reader(f))))';
  return JSON.parse(execFileSync('python3', ['-c', script, path], { encoding: 'utf8' }));
}

const soffice = (() => {
  try {
    return execFileSync('sh', ['-c', 'command -v soffice'], { encoding: 'utf8' }).trim();
  } catch {
    return '';
  }
})();

/**
 * The file opened in LibreOffice Calc (left to find the encoding itself), saved
 * as a spreadsheet and that written out again as UTF-8 CSV: what Calc made of it.
 */
async function throughCalc(path) {
  const dir = await mkdtemp(join(tmpdir(), 'cubbyhold-calc-'));
  const calc = (...args) =>
    execFileSync(soffice, ['--headless', `-env:UserInstallation=file://${dir}/profile`, ...args], { stdio: 'ignore' });
  try {
    await copyFile(path, join(dir, 'sheet.csv'));
    calc('--infilter=CSV:44,34,,1', '--convert-to', 'ods', '--outdir', dir, join(dir, 'sheet.csv'));
    await mkdir(join(dir, 'out'));
    calc('--convert-to', 'csv:Text - txt - csv (StarCalc):44,34,76,1', '--outdir', join(dir, 'out'), join(dir, 'sheet.ods'));
    return readWithPython(join(dir, 'out', 'sheet.csv'));
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

async function downloadOf(click) {
  const [download] = await Promise.all([app.page.waitForEvent('download'), click()]);
  return download;
}

test('导出 CSV on the settings page writes every item, marked UTF-8, that a spreadsheet reads back whole', async () => {
  const { page } = app;
  const notes = '第一行\n第二行, 含逗号 "引号"';
  await app.invoke('create_item', { req: { name: '台灯', category: '电子产品', purchase_price: 1299.5, notes } });
  await app.invoke('create_item', { req: { name: '书架', location: '书房 / 北墙', purchase_date: '2024-02-29', quantity: 3 } });
  const download = await downloadOf(() => page.getByRole('button', { name: '导出 CSV' }).click());
  assert.equal(download.suggestedFilename(), 'items_export.csv');
  const path = await download.path();
  const bytes = await readFile(path);
  assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);

  const [header, ...rows] = readWithPython(path);
  assert.deepEqual(header, HEADER);
  const items = (await app.invoke('get_items')).ok;
  assert.deepEqual(
    rows,
    items.map((i) => [i.name, i.category, i.location, String(i.quantity), i.purchase_date, String(i.purchase_price),
      i.warranty_date, i.notes, i.status, i.brand, i.model, i.serial_number, i.purchase_place,
      i.current_value === null ? '' : String(i.current_value), i.id]),
  );
  assert.equal(rows.find((r) => r[0] === '台灯')[7], notes);

  if (soffice) assert.deepEqual(await throughCalc(path), [header, ...rows]);
  else test.diagnostic('soffice is not installed: the file was read by Python\'s csv only');
});

test('导出 CSV on the items page writes only what the search shows', async () => {
  const { page } = app;
  await goTo(page, '物品');
  await page.getByText('书架').waitFor();
  await page.getByPlaceholder('搜索物品...').click();
  await page.keyboard.type('书房');
  await page.getByText('台灯').waitFor({ state: 'detached' });
  await app.shot('items-csv-export');
  const download = await downloadOf(() => page.getByRole('button', { name: '导出 CSV' }).click());
  const rows = readWithPython(await download.path());
  assert.deepEqual(rows.map((r) => r[0]), ['名称', '书架']);

  // The window's word that the file could not be written reaches this page too.
  await page.evaluate(() =>
    window.dispatchEvent(new CustomEvent('stowage-download', { detail: { error: '导出失败: No space left on device' } })),
  );
  await expectToast(page, '导出失败: No space left on device');
  await goTo(page, '设置');
});
