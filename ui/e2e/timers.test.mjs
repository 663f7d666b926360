// The page's two timers under a controlled clock: how long "已保存 ✓" and an
// error stay, and that a later call never restarts an earlier timer.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { appForTests, pauseClock, toastText } from './harness.mjs';

const app = appForTests({ password: 'pw-lamp-1987', open: '设置', beforeLoad: (page) => page.clock.install() });

const label = async (page) => (await page.locator('button', { hasText: /保存设置|已保存/ }).textContent()).trim();

test('"已保存 ✓" stays exactly 2000 ms, counted from the first of two quick saves', async () => {
  const { page } = app;
  await pauseClock(page);
  await page.getByRole('button', { name: '保存设置' }).click();
  await page.getByRole('button', { name: '已保存 ✓' }).waitFor();
  await page.clock.runFor(1999);
  assert.equal(await label(page), '已保存 ✓');
  await page.clock.runFor(1);
  assert.equal(await label(page), '保存设置');

  await page.getByRole('button', { name: '保存设置' }).click();
  await page.getByRole('button', { name: '已保存 ✓' }).waitFor();
  await page.clock.runFor(1000);
  await page.getByRole('button', { name: '已保存 ✓' }).click();  // a second save, its own timer
  await app.answered();
  await page.clock.runFor(999);
  assert.equal(await label(page), '已保存 ✓');
  await page.clock.runFor(1);
  assert.equal(await label(page), '保存设置', 'the first timer is never cancelled or restarted');
});

test('an error stays 3000 ms; a second one goes when the first timer fires', async () => {
  const { page } = app;
  const minutes = page.getByLabel('自动锁定（分钟）');
  await minutes.fill('3000000000');
  await page.getByRole('button', { name: '保存设置' }).click();
  await page.getByRole('alert').waitFor();
  await page.clock.runFor(1000);
  await page.getByRole('button', { name: '保存设置' }).click();
  await app.answered();
  await page.clock.runFor(1999);
  assert.match(await toastText(page), /expected i32/);
  await page.clock.runFor(1);
  assert.equal(await toastText(page), '', 'the second error goes with the first timer, after 2000 ms of its own');
});
