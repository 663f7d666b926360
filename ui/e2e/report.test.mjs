// The report for the insurer, clicked through as a person does, and its PDF read back as a viewer would.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { appForTests, openPage } from './harness.mjs';

const app = appForTests({ password: 'pw-report-2026' });
const scratch = await mkdtemp(join(tmpdir(), 'cubbyhold-report-'));
after(() => rm(scratch, { recursive: true, force: true }));

const ITEMS = [
  {
    name: '索尼相机',
    category: '电子产品',
    location: '书房',
    purchase_price: 4999.5,
    purchase_date: '2024-03-01',
    warranty_date: '2099-03-01',
    serial_number: 'SN-7781',
  },
  {
    name: '护眼台灯',
    category: '家居用品',
    location: '书房',
    purchase_price: 129.9,
    quantity: 3,
    warranty_date: '2020-01-01',
    notes: '第一行\n第二行',
  },
  { name: '实木书架', category: '家具', location: '客厅', purchase_price: 1880, notes: '很长的备注，'.repeat(400) },
  { name: '旧沙发', category: '家具', location: '客厅', purchase_price: 3000, status: '已处理' },
  { name: '无处可放的箱子', category: '其他', purchase_price: 35.55, quantity: 2 },
];
const KEPT = ITEMS.filter((i) => i.status !== '已处理');

const dialog = () => app.page.getByRole('dialog', { name: '报告预览' });
const sheets = () => dialog().locator('section.report-sheet');
const pdf = (path, ...args) => execFileSync(path, args, { encoding: 'utf8' });

async function typeInto(locator, text) {
  await locator.click();
  await app.page.keyboard.type(text);
}

/** Waits until every sheet is drawn; answers how many there are. */
async function laidOut() {
  const status = dialog().getByRole('status');
  await status.filter({ hasText: /^共 \d+ 页$/ }).waitFor();
  return Number((await status.innerText()).match(/\d+/)[0]);
}

const summaryRows = () => sheets().locator('.report-summary-row').allInnerTexts();

test("the owner's texts are typed on the settings page and kept with the items", async () => {
  for (const item of ITEMS) assert.ok((await app.invoke('create_item', { req: item })).ok);
  await openPage(app.page, '设置');
  const block = app.page.getByRole('region', { name: '报告信息' });
  await typeInto(block.getByLabel('姓名'), '王小明');
  await typeInto(block.getByLabel('地址'), '北京市海淀区学院路 1 号');
  await typeInto(block.getByLabel('保险公司'), '平安保险');
  await typeInto(block.getByLabel('保单号'), 'PA-2026-0042');
  await block.getByRole('button', { name: '保存报告信息' }).click();
  await block.getByRole('button', { name: '已保存 ✓' }).waitFor();
  assert.deepEqual((await app.invoke('get_report_info')).ok, {
    owner: '王小明',
    address: '北京市海淀区学院路 1 号',
    insurer: '平安保险',
    policy_number: 'PA-2026-0042',
  });
});

test("生成报告 on the dashboard: cover, summary and items of the whole inventory, with the dashboard's total", async () => {
  const { page } = app;
  await openPage(page, '仪表盘');
  const total = await page.getByText('总价值', { exact: true }).locator('xpath=following-sibling::div[1]').innerText();
  assert.equal(total, '¥7,340.30');
  await page.getByRole('button', { name: '生成报告' }).click();
  const count = await laidOut();
  assert.equal(await sheets().count(), count);
  for (let n = 0; n < count; n++)
    assert.match(
      await sheets().nth(n).locator('footer').innerText(),
      new RegExp(`制作日期 \\d{4}-\\d{2}-\\d{2}\\s+第 ${n + 1} 页，共 ${count} 页`),
    );

  const cover = await sheets().first().innerText();
  for (const text of ['家庭物品清单', '王小明', '北京市海淀区学院路 1 号', '平安保险', 'PA-2026-0042', '4 件', total])
    assert.ok(cover.includes(text), text);
  assert.deepEqual(await summaryRows(), [
    '位置\n物品数\n价值',
    '书房\n2\n¥5,389.20',
    '客厅\n1\n¥1,880.00',
    '未填写位置\n1\n¥71.10',
    `合计\n4\n${total}`,
  ]);
  const camera = dialog().locator('article', { hasText: '索尼相机' });
  const text = await camera.innerText();
  for (const field of ['电子产品', '书房', '¥4,999.50', '2024-03-01', '2099-03-01（保修剩余', 'SN-7781', '编号 '])
    assert.ok(text.includes(field), field);
  assert.match(
    await dialog().locator('article', { hasText: '护眼台灯' }).innerText(),
    /¥389.70[\s\S]*2020-01-01（已过保）/,
  );
  // A note longer than a page goes on under its own heading rather than being cut.
  assert.ok((await dialog().getByText('实木书架 · 备注（续）').count()) > 0);
  // A sheet that goes on with a group names it again at its top.
  const continued = await sheets().evaluateAll((all) =>
    all.map((s) => s.querySelector('.report-continued')?.textContent ?? ''),
  );
  assert.ok(continued.includes('客厅（续）'), continued.join(','));
  assert.equal(await dialog().getByText('旧沙发').count(), 0);
});

test("Chromium's PDF of the report holds every name and the total, in embedded fonts, a page per sheet", async () => {
  const count = await laidOut();
  const path = join(scratch, 'report.pdf');
  await app.page.pdf({ path, preferCSSPageSize: true, printBackground: true });
  const info = pdf('pdfinfo', path);
  const made = await app.page.evaluate(() => new Date().toLocaleDateString('sv-SE'));
  assert.match(info, new RegExp(`Title:\\s+家庭物品清单 ${made}`));
  assert.match(info, new RegExp(`Pages:\\s+${count}\\n`));
  assert.match(info, /Page size:\s+59[45]\.?\d* x 84[12]\.?\d* pts \(A4\)/);
  const text = pdf('pdftotext', '-layout', path, '-');
  for (const item of KEPT) assert.ok(text.includes(item.name), item.name);
  assert.ok(!text.includes('旧沙发'));
  assert.match(text, /合计\s+4\s+¥7,340\.30/);
  for (let n = 1; n <= count; n++) assert.ok(text.includes(`第 ${n} 页，共 ${count} 页`), `page ${n}`);
  const fonts = pdf('pdffonts', path).trim().split('\n').slice(2);
  assert.ok(fonts.length > 0);
  for (const line of fonts) assert.match(line, /\s+yes\s+(yes|no)\s+yes\s+\d+\s+\d+$/, line);
});

test('the options regroup by category and bring back the disposed items', async () => {
  await dialog().getByRole('button', { name: '按分类' }).click();
  await laidOut();
  assert.deepEqual(
    (await summaryRows()).map((r) => r.split('\n')[0]),
    ['分类', '电子产品', '家居用品', '家具', '其他', '合计'],
  );
  await dialog().getByRole('checkbox', { name: '不含已处理' }).click();
  await laidOut();
  assert.equal((await summaryRows()).at(-1), '合计\n5\n¥10,340.30');
  assert.equal(await dialog().locator('article', { hasText: '旧沙发' }).count(), 1);
  assert.ok((await sheets().first().innerText()).includes('5 件'));
});

test('导出明细 CSV writes the same selection, a row per item, marked UTF-8', async () => {
  const [download] = await Promise.all([
    app.page.waitForEvent('download'),
    dialog().getByRole('button', { name: '导出明细 CSV' }).click(),
  ]);
  assert.match(download.suggestedFilename(), /^物品明细-\d{4}-\d{2}-\d{2}\.csv$/);
  const bytes = await readFile(await download.path());
  assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
  const script =
    'import csv,json,sys\nwith open(sys.argv[1], newline="", encoding="utf-8-sig") as f: print(json.dumps(list(csv.reader(f))))';
  const rows = JSON.parse(execFileSync('python3', ['-c', script, await download.path()], { encoding: 'utf8' }));
  assert.deepEqual(rows[0].slice(0, 7), ['编号', '名称', '分类', '位置', '数量', '单价', '小计']);
  assert.deepEqual(
    rows
      .slice(1)
      .map((r) => [r[1], r[4], r[6], r[10]])
      .sort(),
    [
      ['实木书架', '1', '1880.00', '在用'],
      ['护眼台灯', '3', '389.70', '在用'],
      ['无处可放的箱子', '2', '71.10', '在用'],
      ['旧沙发', '1', '3000.00', '已处理'],
      ['索尼相机', '1', '4999.50', '在用'],
    ],
  );
  assert.equal(rows.find((r) => r[1] === '护眼台灯')[9], '已过保');
});

test('Escape returns to the dashboard, with the focus back on 生成报告', async () => {
  await app.page.keyboard.press('Escape');
  await dialog().waitFor({ state: 'detached' });
  await app.page.getByRole('heading', { name: '仪表盘' }).waitFor();
  assert.equal(await app.page.evaluate(() => document.activeElement?.textContent?.trim()), '生成报告');
});

test('生成报告 on the items page reports what the search shows; 关闭 leaves the search as it was', async () => {
  const { page } = app;
  await openPage(page, '物品');
  await typeInto(page.getByPlaceholder('搜索物品...'), '台灯');
  await page.getByRole('listitem').filter({ hasText: '索尼相机' }).waitFor({ state: 'detached' });
  await page.getByRole('button', { name: '生成报告' }).click();
  await laidOut();
  assert.ok((await sheets().first().innerText()).includes('物品页当前搜索与筛选显示的物品'));
  assert.deepEqual((await summaryRows()).slice(1), ['书房\n1\n¥389.70', '合计\n1\n¥389.70']);
  await dialog().getByRole('button', { name: '关闭' }).click();
  await dialog().waitFor({ state: 'detached' });
  assert.equal(await page.getByPlaceholder('搜索物品...').inputValue(), '台灯');
  assert.equal(await page.getByRole('listitem').count(), 1);
});
