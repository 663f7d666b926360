// An outside accessibility checker (axe-core) on every screen: no critical or
// serious finding besides the palette's own contrast, which stays as designed.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { test } from 'node:test';
import { appForTests, openPage, unlockByTyping } from './harness.mjs';

const axeSource = await readFile(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const app = appForTests();

/** The findings that count, as "rule: where" lines. */
async function findings(page) {
  // Evaluated, not added as a script tag: the page's content policy allows no inline script.
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(axeSource);
  const violations = await page.evaluate(async () => (await window.axe.run(document)).violations);
  return violations
    .filter((v) => (v.impact === 'critical' || v.impact === 'serious') && v.id !== 'color-contrast')
    .flatMap((v) => v.nodes.map((n) => `${v.id}: ${n.target.join(' ')}`));
}

async function expectClean(name) {
  assert.deepEqual(await findings(app.page), [], name);
}

test('every screen passes the checker', async () => {
  const { page } = app;
  await page.getByText('设置主密码以保护数据').waitFor();
  await page.keyboard.type('short');
  await page.getByRole('button', { name: '创建密码' }).click();
  await expectClean('the setup screen with a refused password');
  await page.keyboard.type('-enough-now');
  await page.getByPlaceholder('确认密码').click();
  await page.keyboard.type('short-enough-now');
  await page.keyboard.press('Enter');
  await page.getByRole('heading', { name: '仪表盘' }).waitFor();
  for (const name of ['台灯', '书架']) await app.invoke('create_item', { req: { name, location: '书房' } });
  await openPage(page, '物品');
  await openPage(page, '仪表盘');
  await expectClean('the dashboard');

  await openPage(page, '物品');
  await page.getByRole('listitem').first().waitFor();
  await expectClean('the items page');
  await page.getByRole('button', { name: '添加物品' }).click();
  await page.getByRole('dialog').getByRole('button', { name: '保存' }).click();
  await page.getByRole('dialog').getByText('请输入物品名称').waitFor();
  await expectClean('the editor with a refused field');
  await page.keyboard.press('Escape');
  await page.getByRole('dialog').waitFor({ state: 'detached' });

  await openPage(page, '设置');
  await page.getByRole('button', { name: '修改主密码' }).click();
  await expectClean('the settings page with the password form');

  await page.getByRole('button', { name: '锁定' }).click();
  await page.getByText('输入主密码解锁').waitFor();
  await expectClean('the unlock screen');
  await unlockByTyping(page, 'short-enough-now');
  await page.getByRole('heading', { name: '设置' }).waitFor();
  assert.deepEqual(app.pageErrors, []);
});
