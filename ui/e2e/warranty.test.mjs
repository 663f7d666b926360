// Warranties about to end: the dashboard's card, the list's two filters, and
// the notice on unlock once a day, all judged on the page's clock.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { appForTests, callsOf, clearByKeys, eventually, goTo, openPage, unlockByTyping } from './harness.mjs';

// 10 June 2026, morning, on the page's clock.
const START = new Date(2026, 5, 10, 9, 0, 0);
const app = appForTests({ password: 'pw-lamp-1987', beforeLoad: (page) => page.clock.install({ time: START }) });

const ITEMS = [
  { name: '耳机', warranty_date: '2026-06-13' },
  { name: '电视', warranty_date: '2026-07-05' },
  { name: '冰箱', warranty_date: '2026-07-20' },
  { name: '台灯', warranty_date: '2026-06-01' },
  { name: '旧手机', warranty_date: '2020-01-01' },
  { name: '沙发', warranty_date: '明年' },
  { name: '书架', warranty_date: '2026-06-31' },
];

const card = () => app.page.getByRole('region', { name: '保修提醒' });
const notice = () => app.page.getByRole('region', { name: '保修到期提醒' });
const rowNames = () => app.page.getByRole('listitem').locator(':scope > div > div:first-child').allInnerTexts();

// Locks and unlocks, and waits until the reminder has read the page's state,
// asked for the warranties and acted on them: the bridge answers in order.
async function relock() {
  const read = callsOf(app.calls, 'get_page_state').length;
  await app.page.getByRole('button', { name: '锁定' }).click();
  await unlockByTyping(app.page, 'pw-lamp-1987');
  await app.page.getByRole('navigation').waitFor();
  await eventually(async () => assert.ok(callsOf(app.calls, 'get_page_state').length > read));
  for (let i = 0; i < 3; i++) await app.answered();
}

test('the items are there; the first start knew none of them', async () => {
  for (const req of ITEMS) assert.ok((await app.invoke('create_item', { req })).ok);
  assert.equal(await notice().count(), 0);
});

test('on unlock a notice lists the warranties ending within 30 days, once a day', async () => {
  const { page } = app;
  await relock();
  await notice().waitFor();
  assert.equal(await notice().innerText(), '保修即将到期：耳机（剩余 3 天）、电视（剩余 25 天）\n知道了');
  await app.shot('warranty-notice');
  await notice().getByRole('button', { name: '知道了' }).click();
  await notice().waitFor({ state: 'detached' });

  // The same day: no second notice.
  await relock();
  assert.equal(await notice().count(), 0);
  // The next day it comes again, a day shorter.
  await page.clock.setSystemTime(new Date(2026, 5, 11, 8, 0, 0));
  await relock();
  await notice().waitFor();
  assert.match(await notice().innerText(), /^保修即将到期：耳机（剩余 2 天）、电视（剩余 24 天）/);
});

test('the dashboard card lists what ends within 30 days, soonest first, then what ended; a row opens its item', async () => {
  const { page } = app;
  await goTo(page, '物品');
  await goTo(page, '仪表盘');
  await card().waitFor();
  const rows = await card().getByRole('button').allInnerTexts();
  assert.deepEqual(rows.map((r) => r.replace(/\s+/g, ' ')), ['耳机 剩余 2 天', '电视 剩余 24 天', '台灯 已过保']);
  await app.shot('warranty-card');
  await card().getByRole('button', { name: /电视/ }).click();
  const editor = page.getByRole('dialog');
  await editor.getByRole('heading', { name: '编辑物品' }).waitFor();
  assert.equal(await editor.getByPlaceholder('物品名称 *', { exact: true }).inputValue(), '电视');
  await editor.getByRole('button', { name: '取消' }).click();
});

test('the list filters the warranties about to end and those ended; other texts count as none', async () => {
  const { page } = app;
  await openPage(page, '物品');
  const filter = page.getByRole('combobox', { name: '保修' });
  await page.getByRole('combobox', { name: '排序' }).selectOption('warranty_date');
  await filter.selectOption('soon');
  await eventually(async () => assert.deepEqual(await rowNames(), ['耳机', '电视']));
  await filter.selectOption('ended');
  await eventually(async () => assert.deepEqual(await rowNames(), ['旧手机', '台灯']));
  await filter.selectOption('');
  await eventually(async () => assert.equal((await rowNames()).length, ITEMS.length));
});

test('the preference sets how far ahead the notice looks, and 0 turns it off', async () => {
  const { page } = app;
  await openPage(page, '设置');
  const days = page.getByLabel('保修提醒（天）');
  await eventually(async () => assert.equal(await days.inputValue(), '30'));
  await clearByKeys(page, days);
  await page.keyboard.type('45');
  await page.getByRole('button', { name: '保存设置' }).click();
  await page.getByRole('button', { name: '已保存 ✓' }).waitFor();
  await page.clock.setSystemTime(new Date(2026, 5, 12, 8, 0, 0));
  await relock();
  await notice().waitFor();
  assert.match(await notice().innerText(), /^保修即将到期：耳机（剩余 1 天）、电视（剩余 23 天）、冰箱（剩余 38 天）/);

  await openPage(page, '设置');
  await eventually(async () => assert.equal(await days.inputValue(), '45'));
  await clearByKeys(page, days);
  await page.keyboard.type('0');
  await page.getByRole('button', { name: '保存设置' }).click();
  await page.getByRole('button', { name: '已保存 ✓' }).waitFor();
  await page.clock.setSystemTime(new Date(2026, 5, 13, 8, 0, 0));
  const asked = callsOf(app.calls, 'get_warranty_due').length;
  await relock();
  assert.equal(await notice().count(), 0);
  // Turned off, the reminder does not even look.
  assert.equal(callsOf(app.calls, 'get_warranty_due').length, asked);
  assert.deepEqual(app.pageErrors, []);
});
