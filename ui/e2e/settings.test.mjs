import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { test } from 'node:test';
import { appForTests, callsOf, clearByKeys, eventually, goTo, toastText } from './harness.mjs';

const app = appForTests({ password: 'pw-lamp-1987', open: '设置' });

const minutes = () => app.page.getByLabel('自动锁定（分钟）');
const category = () => app.page.getByLabel('默认分类');
const currency = () => app.page.getByLabel('货币符号');
const values = async () => [await minutes().inputValue(), await category().inputValue(), await currency().inputValue()];

/** Click into the minutes field, go to its end and Backspace it empty, as a person does. */
const clearMinutes = () => clearByKeys(app.page, minutes());

test('the form shows the stored preferences; the minutes field falls back to 5 once left', async () => {
  const { page } = app;
  await eventually(async () => assert.deepEqual(await values(), ['5', '其他', '¥']));
  await clearMinutes();
  assert.equal(await minutes().inputValue(), '', 'emptying the field leaves it empty while the user is in it');
  await page.keyboard.type('0');
  assert.equal(await minutes().inputValue(), '0');
  await page.keyboard.press('Tab');
  assert.equal(await minutes().inputValue(), '5');
  await clearMinutes();
  await category().click();
  assert.equal(await minutes().inputValue(), '5');
  await app.shot('settings');
});

test('Backspace then 10 in the minutes field saves 10; a double click on save sends one call', async () => {
  const { page } = app;
  await minutes().click();
  await page.keyboard.press('End');
  await page.keyboard.press('Backspace');
  await page.keyboard.type('10');
  assert.equal(await minutes().inputValue(), '10');
  const saves = callsOf(app.calls, 'save_settings').length;
  await page.getByRole('button', { name: '保存设置' }).dblclick();
  await page.getByRole('button', { name: '已保存 ✓' }).waitFor();
  await app.invoke('is_unlocked'); // the page sends calls in order: anything it sent before is in
  assert.deepEqual(
    callsOf(app.calls, 'save_settings').slice(saves).map((c) => c.args.settings.auto_lock_minutes),
    [10],
  );
  assert.equal((await app.invoke('get_settings')).ok.auto_lock_minutes, 10);
});

test('saving sends the whole object, confirms for two seconds, and the values come back on return', async () => {
  const { page } = app;
  await clearMinutes();
  await page.keyboard.type('2.5');
  await category().fill('收藏');
  await currency().fill('$');
  await page.getByRole('button', { name: '保存设置' }).click();
  await page.getByRole('button', { name: '已保存 ✓' }).waitFor();
  assert.deepEqual(callsOf(app.calls, 'save_settings').at(-1).args, {
    settings: { auto_lock_minutes: 2, default_category: '收藏', currency_symbol: '$' },
  });
  await page.getByRole('button', { name: '保存设置' }).waitFor();

  await goTo(page, '仪表盘');
  await goTo(page, '设置');
  await eventually(async () => assert.deepEqual(await values(), ['2', '收藏', '$']));
});

test('a minutes value the core cannot hold is sent as typed and its refusal shown', async () => {
  const { page } = app;
  await clearMinutes();
  await page.keyboard.type('3000000000');
  await page.getByRole('button', { name: '保存设置' }).click();
  await eventually(async () => assert.notEqual(await toastText(page), ''));
  assert.equal(callsOf(app.calls, 'save_settings').at(-1).args.settings.auto_lock_minutes, 3000000000);
  assert.deepEqual((await app.invoke('get_settings')).ok.auto_lock_minutes, 2);
  await page.getByRole('button', { name: '保存设置' }).waitFor();
});

test('export downloads exactly the text the core returned, as items_export.json', async () => {
  const { page } = app;
  for (const name of ['相机', '书架']) await app.invoke('create_item', { req: { name, notes: '引号 " 与 \\ 反斜杠' } });
  const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: '导出数据' }).click()]);
  assert.equal(download.suggestedFilename(), 'items_export.json');
  const content = await readFile(await download.path(), 'utf8');
  assert.equal(content, (await app.invoke('export_data')).ok);
  assert.deepEqual(
    JSON.parse(content).items.map((i) => i.name).sort(),
    ['相机', '书架'].sort(),
  );
});

test('wiping takes a second, deliberate step that anything else cancels', async () => {
  const { page } = app;
  const wipe = () => page.getByRole('button', { name: '清除所有数据' });
  const confirm = () => page.getByRole('button', { name: '确认清除' });

  await wipe().click();
  await confirm().waitFor();
  await app.shot('settings-wipe-confirm');
  await page.getByRole('heading', { name: '设置' }).click();
  await wipe().waitFor();

  // The very next key press, in another field or Escape on the armed buttons,
  // disarms: every time, however soon it follows the arming click.
  for (let i = 0; i < 5; i++) {
    await wipe().click();
    await category().press('End');
    await wipe().waitFor();
    await wipe().click();
    await page.keyboard.press('Escape');
    await wipe().waitFor();
  }

  await wipe().click();
  await page.getByRole('button', { name: '取消' }).click();
  await wipe().waitFor();

  // A double click arms and lands on the confirmation, which it must not confirm.
  await wipe().dblclick();
  await confirm().waitFor();
  // Answered after any wipe the double click could have sent.
  assert.equal((await app.invoke('get_items')).ok.length, 2);
  assert.equal(callsOf(app.calls, 'wipe_all_data').length, 0);
});

test('confirming wipes everything and asks for a new password; the settings page is kept', async () => {
  const { page } = app;
  await page.getByRole('button', { name: '确认清除' }).click();
  await page.getByText('设置主密码以保护数据').waitFor();
  assert.equal(callsOf(app.calls, 'wipe_all_data').length, 1);
  assert.deepEqual(await app.invoke('check_has_master_password'), { ok: false });

  // The password field has the focus: type, then confirm.
  await page.keyboard.type('new-password');
  await page.getByPlaceholder('确认密码').click();
  await page.keyboard.type('new-password');
  await page.keyboard.press('Enter');
  await page.getByRole('heading', { name: '设置' }).waitFor();
  assert.deepEqual((await app.invoke('get_items')).ok, []);
  assert.deepEqual(app.pageErrors, []);
});
