// A core locked by some other route while the main layout shows: the first
// call it answers as locked puts up the unlock form, and unlocking returns to
// the page that was shown.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { appForTests, callsOf, eventually, goTo, unlockByTyping } from './harness.mjs';

const app = appForTests({ password: 'pw-lamp-1987' });

const cases = [
  // The dashboard keeps a failed load to itself, so no toast would ever tell.
  ['the dashboard loading', '物品', '仪表盘', () => goTo(app.page, '仪表盘'), null],
  ['saving a new item', '物品', '物品清单', async () => {
    const { page } = app;
    await page.getByRole('button', { name: '添加物品' }).click();
    await page.getByPlaceholder('物品名称 *').click();
    await page.keyboard.type('台灯');
    await page.getByRole('button', { name: '保存' }).click();
  }, '台灯'],
];

// `typed`: the editor's text that shows again after unlocking, not lost to the lock.
for (const [name, startPage, heading, act, typed] of cases) {
  test(`a locked answer to ${name} shows the unlock form and keeps the page`, async () => {
    const { page } = app;
    // The view's own reading goes out as it appears; a lock sent before its answer would be
    // what that reading runs into, not the act under test.
    const listed = callsOf(app.calls, 'get_items').length;
    await goTo(page, startPage);
    await eventually(() => assert.ok(callsOf(app.calls, 'get_items').length > listed));
    await app.answered();
    assert.deepEqual(await app.invoke('lock'), { ok: null });
    await act();
    await page.getByText('输入主密码解锁').waitFor();
    await unlockByTyping(page, 'pw-lamp-1987');
    await page.getByRole('heading', { name: heading }).waitFor();
    if (typed === null) {
      assert.equal(await page.getByRole('dialog').count(), 0);
      return;
    }
    assert.equal(await page.getByRole('dialog').getByPlaceholder('物品名称 *').inputValue(), typed);
    await page.getByRole('dialog').getByRole('button', { name: '保存' }).click();
    await page.getByRole('dialog').waitFor({ state: 'detached' });
  });
}

test('the page loaded again at its address unlocks into the page shown last, and only a known page', async () => {
  const { page } = app;
  const entries = await page.evaluate(() => history.length);
  await goTo(page, '设置');
  await goTo(page, '物品');
  await page.getByRole('heading', { name: '物品清单' }).waitFor();
  assert.equal(await page.evaluate(() => history.length), entries);

  // What the window does when the page's process dies: lock the core, load the last address.
  assert.deepEqual(await app.invoke('lock'), { ok: null });
  await page.reload();
  await page.getByText('输入主密码解锁').waitFor();
  await unlockByTyping(page, 'pw-lamp-1987');
  await page.getByRole('heading', { name: '物品清单' }).waitFor();

  const address = new URL(page.url());
  address.hash = 'main';
  await page.goto(address.href);
  assert.deepEqual(await app.invoke('lock'), { ok: null });
  await page.reload();
  await unlockByTyping(page, 'pw-lamp-1987');
  await page.getByRole('heading', { name: '仪表盘' }).waitFor();
  assert.equal(new URL(page.url()).hash, '#dashboard');
});
