// The master password over its life: changed on the settings page, typed key by
// key, with each refusal said at its field; an older short password still opens.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { appForTests, callsOf, clearByKeys, expectToast, openPage, startApp, toastText, unlockByTyping } from './harness.mjs';

const app = appForTests({ password: 'pw-lamp-1987', open: '设置' });

const form = () => app.page.getByRole('group', { name: '修改主密码' });
const field = (name) => form().getByPlaceholder(name, { exact: true });
const errorOf = (name) =>
  field(name).evaluate((el) =>
    el.getAttribute('aria-invalid') === 'true'
      ? document.getElementById(el.getAttribute('aria-describedby'))?.textContent ?? '(no line)'
      : null,
  );
const focused = () => app.page.evaluate(() => document.activeElement?.getAttribute('placeholder'));

async function typeInto(name, text) {
  await clearByKeys(app.page, field(name));
  await app.page.keyboard.type(text);
}

test('修改主密码 asks for the current password, then the new one twice, and says at each field what is wrong', async () => {
  const { page, calls } = app;
  await app.invoke('create_item', { req: { name: '台灯' } });
  await page.getByRole('button', { name: '修改主密码' }).click();
  assert.equal(await focused(), '当前主密码');

  await page.keyboard.type('wrong one');
  await typeInto('新主密码', 'new-password-1');
  await form().getByText(/^密码强度：/).waitFor();
  await typeInto('确认新主密码', 'new-password-1');
  await page.keyboard.press('Enter');
  await form().getByText('主密码错误').waitFor();
  assert.equal(await errorOf('当前主密码'), '主密码错误');
  assert.equal(await focused(), '当前主密码');
  // Selected, so that the retyped password replaces the wrong one.
  await page.keyboard.type('pw-lamp-1987');
  assert.equal(await field('当前主密码').inputValue(), 'pw-lamp-1987');
  assert.equal(await toastText(page), '');

  const refusals = [
    ['新主密码', 'short', 'new-password-1', '新主密码', '主密码至少需要 8 个字符'],
    ['新主密码', 'new-password-1', 'new-password-2', '确认新主密码', '两次密码不一致'],
  ];
  const changesBefore = callsOf(calls, 'change_master_password').length;
  for (const [, password, confirmation, marked, error] of refusals) {
    await typeInto('新主密码', password);
    await typeInto('确认新主密码', confirmation);
    await form().getByRole('button', { name: '修改主密码' }).click();
    assert.equal(await errorOf(marked), error);
    assert.equal(await focused(), marked);
  }
  assert.equal(callsOf(calls, 'change_master_password').length, changesBefore, 'refused on the page, not sent');
  await app.shot('settings-change-password');

  await typeInto('确认新主密码', 'new-password-1');
  await form().getByRole('button', { name: '修改主密码' }).click();
  await page.getByText('主密码已修改').waitFor();
  assert.equal(await form().count(), 0, 'the form closes');

  // Only the new password opens from now on, and it opens what was there.
  await page.getByRole('button', { name: '锁定' }).click();
  await unlockByTyping(page, 'pw-lamp-1987');
  await expectToast(page, '主密码错误');
  await page.keyboard.type('new-password-1');
  await page.keyboard.press('Enter');
  await page.getByRole('heading', { name: '设置' }).waitFor();
  await openPage(page, '物品');
  await page.getByRole('listitem').filter({ hasText: '台灯' }).waitFor();
  assert.deepEqual(app.pageErrors, []);
});

test('a master password shorter than today’s rule, set before it, still unlocks', async (t) => {
  const old = await startApp();
  t.after(() => old.close());
  await old.page.getByText('设置主密码以保护数据').waitFor();
  assert.equal((await old.invoke('setup_master_password', { password: 'pw' })).ok, null);
  await old.invoke('lock');
  await old.page.reload();
  await old.page.getByText('输入主密码解锁').waitFor();
  await unlockByTyping(old.page, 'pw');
  await old.page.getByRole('heading', { name: '仪表盘' }).waitFor();
});
