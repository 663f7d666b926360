import assert from 'node:assert/strict';
import { test } from 'node:test';
import { answerCalls, appForTests, createPassword, css, eventually, expectToast, goTo, toastText } from './harness.mjs';

const app = appForTests({ colorScheme: 'dark' });

const palette = (page) =>
  page.evaluate(() => {
    const style = getComputedStyle(document.documentElement);
    const names = ['--bg-primary', '--bg-secondary', '--text-primary', '--text-secondary', '--text-tertiary', '--accent', '--border'];
    return Object.fromEntries(names.map((n) => [n, style.getPropertyValue(n).trim()]));
  });

test('an emulated dark scheme draws the dark palette', async () => {
  const { page } = app;
  await page.getByText('设置主密码以保护数据').waitFor();
  assert.deepEqual(await palette(page), {
    '--bg-primary': '#1c1c1e',
    '--bg-secondary': '#2c2c2e',
    '--text-primary': '#f5f5f7',
    '--text-secondary': '#98989d',
    '--text-tertiary': '#636366',
    '--accent': '#ff9f0a',
    '--border': '#3a3a3c',
  });
  assert.equal(await css(page.locator('body'), 'background-color'), 'rgb(28, 28, 30)');
  await app.shot('dark-setup');
  await createPassword(page, 'pw-lamp-1987');
  await app.invoke('create_item', { req: { name: '投影仪', category: '电子产品', location: '客厅', purchase_price: 3999 } });
  await app.shot('dark-dashboard');
  await goTo(page, '物品');
  await page.getByText('投影仪').waitFor();
  await app.shot('dark-items');
});

test('the scheme follows the system live; fixed colours stay', async () => {
  const { page } = app;
  await answerCalls(page, 'create_item', { error: '保存失败' });
  await page.getByRole('button', { name: '添加物品' }).click();
  await page.keyboard.type('主题');
  await page.getByRole('dialog').getByRole('button', { name: '保存' }).click();
  await expectToast(page, '保存失败');
  const toast = page.getByRole('alert');
  const row = page.getByRole('listitem');
  const dark = {
    body: await css(page.locator('body'), 'background-color'),
    row: await css(row, 'background-color'),
    toast: await css(toast, 'background-color'),
  };
  await page.emulateMedia({ colorScheme: 'light' });
  const light = {
    body: await css(page.locator('body'), 'background-color'),
    row: await css(row, 'background-color'),
    toast: await css(toast, 'background-color'),
  };
  assert.deepEqual(dark, { body: 'rgb(28, 28, 30)', row: 'rgb(44, 44, 46)', toast: 'rgb(255, 59, 48)' });
  assert.deepEqual(light, { body: 'rgb(255, 255, 255)', row: 'rgb(245, 245, 247)', toast: 'rgb(255, 59, 48)' });
  // The toast sits above the editor's overlay.
  assert.ok(Number(await css(toast, 'z-index')) > Number(await css(page.getByRole('dialog').locator('..'), 'z-index')));
  await app.shot('light-editor-toast');
});

test('a long error without spaces wraps inside the toast, over the open editor', async () => {
  const { page } = app;
  const cause = `数据库错误:${'/home/user/.local/share/cubbyhold/backups/'.repeat(8)}stowage.db`;
  // The earlier toast's timer would take this one with it.
  await eventually(async () => assert.equal(await toastText(page), ''), 10_000);
  await answerCalls(page, 'create_item', { error: cause });
  await page.getByRole('dialog').getByPlaceholder('物品名称 *').click();
  await page.keyboard.type('路径');
  await page.getByRole('dialog').getByRole('button', { name: '保存' }).click();
  await expectToast(page, cause);
  const toast = await page.getByRole('alert').evaluate((el) => {
    const box = el.getBoundingClientRect();
    return { fits: el.scrollWidth <= el.clientWidth, left: box.left, right: box.right, width: box.width };
  });
  assert.ok(toast.fits, 'the text stays inside the toast');
  assert.ok(toast.width <= 960 / 2 + 0.5, `the toast is ${toast.width}px wide`);
  assert.ok(Math.abs(toast.left + toast.right - 960) < 1, 'the toast stays centred');
  await page.unrouteAll({ behavior: 'wait' });
  await app.shot('toast-long-error');
});

test('the document is Chinese and native controls follow the palette', async () => {
  const { page } = app;
  assert.equal(await page.locator('html').getAttribute('lang'), 'zh-CN');
  const scheme = () => page.evaluate(() => getComputedStyle(document.documentElement).colorScheme);
  await page.emulateMedia({ colorScheme: 'dark' });
  assert.equal(await scheme(), 'dark');
  await page.emulateMedia({ colorScheme: 'light' });
  assert.equal(await scheme(), 'light');
});

test('the document itself never scrolls', async () => {
  const overflow = await app.page.evaluate(() =>
    ['html', 'body', '#root'].map((s) => getComputedStyle(document.querySelector(s)).overflow),
  );
  assert.deepEqual(overflow, ['hidden', 'hidden', 'hidden']);
});
