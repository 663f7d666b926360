// The saved currency sign and default category act on the dashboard, the item
// list and the editor, read from the real core when each view is created.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { appForTests, clearByKeys, goTo, holdCalls, suggestionsOf } from './harness.mjs';

const app = appForTests({ password: 'pw-lamp-1987' });

/** Replaces a settings field's text key by key and saves. */
async function saveSetting(label, text) {
  const { page } = app;
  await goTo(page, '设置');
  const field = page.getByLabel(label);
  await field.click();
  await page.keyboard.press('Control+a');
  if (text === '') await page.keyboard.press('Backspace');
  else await page.keyboard.type(text);
  assert.equal(await field.inputValue(), text);
  await page.getByRole('button', { name: '保存设置' }).click();
  await page.getByRole('button', { name: '已保存 ✓' }).waitFor();
}

async function totalValue() {
  await goTo(app.page, '仪表盘');
  const card = app.page.getByText('总价值', { exact: true }).locator('..');
  await card.waitFor();
  return (await card.innerText()).split('\n')[1];
}

/** The detail line of the item's row: category, location, quantity and price. */
async function detailLine(name) {
  await goTo(app.page, '物品');
  const row = app.page.getByRole('listitem').filter({ hasText: name });
  return (await row.innerText()).split('\n')[1];
}

const categoryField = () => app.page.getByRole('dialog').getByRole('combobox', { name: '分类' });
const NINE = ['电子产品', '家具', '服饰', '书籍', '工具', '厨具', '运动', '收藏', '其他'];

test('prices show the saved currency sign, or the bare figure when it is empty', async () => {
  const { page } = app;
  await saveSetting('货币符号', 'US$');
  await goTo(page, '物品');
  await page.getByRole('button', { name: '添加物品' }).click();
  await page.getByPlaceholder('物品名称 *').click();
  await page.keyboard.type('相机');
  await page.getByPlaceholder('购买价格').click();
  await page.keyboard.type('12.5');
  await page.getByRole('button', { name: '保存' }).click();
  await page.getByRole('listitem').filter({ hasText: '相机' }).waitFor();

  assert.match(await detailLine('相机'), /×1\s*US\$12\.50$/);
  assert.equal(await totalValue(), 'US$12.50');
  await app.shot('preferences-currency');

  await saveSetting('货币符号', '');
  assert.match(await detailLine('相机'), /×1\s*12\.50$/);
  assert.doesNotMatch(await detailLine('相机'), /[¥$]/);
  assert.equal(await totalValue(), '12.50');
});

test('what is typed before the stored settings arrive stays, and a save then keeps the fields not typed into', async () => {
  const { page } = app;
  const stored = { auto_lock_minutes: 7, default_category: '工具', currency_symbol: 'US$' };
  assert.deepEqual(await app.invoke('save_settings', { settings: stored }), { ok: null });
  await goTo(page, '仪表盘');
  const release = await holdCalls(page, 'get_settings');
  await goTo(page, '设置');
  const currency = page.getByLabel('货币符号');
  await clearByKeys(page, currency);
  await page.keyboard.type('€');
  await page.getByRole('button', { name: '保存设置' }).click();
  await release();
  await page.getByRole('button', { name: '已保存 ✓' }).waitFor();

  const expected = { ...stored, currency_symbol: '€' };
  assert.deepEqual((await app.invoke('get_settings')).ok, expected);
  assert.equal(await currency.inputValue(), '€');
  assert.equal(await page.getByLabel('默认分类').inputValue(), '工具');
  assert.equal(await page.getByLabel('自动锁定（分钟）').inputValue(), '7');
});

test('a new item starts in the saved default category, suggested among the others once an item has it', async () => {
  const { page } = app;
  await saveSetting('默认分类', '玩具');
  await goTo(page, '物品');
  await page.getByRole('button', { name: '添加物品' }).click();
  assert.equal(await categoryField().inputValue(), '玩具');
  assert.deepEqual(await suggestionsOf(categoryField()), NINE);
  await app.shot('preferences-default-category');

  await page.getByPlaceholder('物品名称 *').click();
  await page.keyboard.type('积木');
  await page.getByRole('button', { name: '保存' }).click();
  await page.getByRole('listitem').filter({ hasText: '积木' }).waitFor();
  const saved = (await app.invoke('get_items')).ok.find((item) => item.name === '积木');
  assert.equal(saved.category, '玩具');

  await saveSetting('默认分类', '书籍');
  await goTo(page, '物品');
  await page.getByRole('button', { name: '添加物品' }).click();
  assert.equal(await categoryField().inputValue(), '书籍');
  assert.deepEqual(await suggestionsOf(categoryField()), [...NINE, '玩具']);
});

test('添加物品 pressed before the stored settings arrive opens in the saved default category', async () => {
  const { page } = app;
  await page.getByRole('dialog').getByRole('button', { name: '取消' }).click();
  await goTo(page, '仪表盘');
  const release = await holdCalls(page, 'get_settings');
  await goTo(page, '物品');
  await page.getByRole('button', { name: '添加物品' }).click();
  await release();
  assert.equal(await categoryField().inputValue(), '书籍');
});
