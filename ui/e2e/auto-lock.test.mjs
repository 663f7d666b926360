// The idle lock under a controlled clock: it locks at the stored minute and not
// before, every kind of input restarts the count, a saved value takes effect at
// once, and a page that wakes late locks as it wakes.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { appForTests, callsOf, goTo, pauseClock, unlockByTyping } from './harness.mjs';

const PASSWORD = 'pw-lamp-1987';
const MINUTE = 60_000;

const app = appForTests({ password: PASSWORD, beforeLoad: (page) => page.clock.install() });

// Until resume() only runFor and setSystemTime move the page's clock.
const pause = () => pauseClock(app.page);

// The core's own answer, sent after every call the page has made so far.
async function coreUnlocked() {
  return (await app.invoke('is_unlocked')).ok;
}

async function assertStillOpen(heading) {
  assert.equal(await coreUnlocked(), true, 'the core is still unlocked');
  assert.equal(await app.page.getByRole('heading', { name: heading }).count(), 1, 'the main layout still shows');
}

async function assertLocked() {
  await app.page.getByText('输入主密码解锁').waitFor();
  assert.equal(await coreUnlocked(), false, 'the core was locked, not only the page');
}

async function unlockBackTo(heading) {
  await unlockByTyping(app.page, PASSWORD);
  await app.page.getByRole('heading', { name: heading }).waitFor();
}

/** From a key press on, the page stays open for `ms` less a millisecond and locks at `ms`. */
async function expectLockAfter(ms, heading) {
  const { page } = app;
  await pause();
  await page.keyboard.press('Shift');
  await page.clock.runFor(ms - 1);
  await assertStillOpen(heading);
  await page.clock.runFor(1);
  await assertLocked();
  await page.clock.resume();
}

test('locks after 5 idle minutes and not before; unlocking returns to the page and the editor with its text', async () => {
  const { page } = app;
  await goTo(page, '物品');
  await page.getByRole('button', { name: '添加物品' }).click();
  await page.getByPlaceholder('物品名称 *').click();
  await pause();
  await page.keyboard.type('未保存的相机');
  await page.clock.runFor(5 * MINUTE - 1);
  await assertStillOpen('物品清单');
  assert.equal(await page.getByPlaceholder('物品名称 *').inputValue(), '未保存的相机');

  await page.clock.runFor(1);
  await assertLocked();
  await page.clock.resume();
  await app.shot('auto-lock-locked');

  assert.equal(await page.getByRole('dialog').count(), 0, 'nothing of the editor shows while locked');
  assert.equal(await page.getByText('未保存的相机').count(), 0);
  assert.equal(await page.evaluate(() => document.body.innerHTML.includes('未保存的相机')), false);

  await unlockBackTo('物品清单');
  assert.equal(await page.getByPlaceholder('物品名称 *').inputValue(), '未保存的相机', 'the typing is there again');
  assert.equal(callsOf(app.calls, 'create_item').length, 0, 'and was never sent');
  await page.getByRole('dialog').getByRole('button', { name: '取消' }).click();
  await page.getByRole('button', { name: '放弃' }).click();
  await page.getByRole('dialog').waitFor({ state: 'detached' });
});

test('every kind of input restarts the count', async () => {
  const { page } = app;
  await goTo(page, '物品');
  const heading = page.getByRole('heading', { name: '物品清单' });
  const search = page.getByPlaceholder('搜索物品...');
  const inputs = [
    ['a key press', () => page.keyboard.press('Shift')],
    ['a pointer move', () => heading.hover()],
    ['a click', async () => {
      await page.mouse.down();
      await page.mouse.up();
    }],
    ['the wheel', async () => {
      // Chromium hands the wheel to the page after the call returns.
      const seen = page.evaluate(() => new Promise((r) => addEventListener('wheel', r, { once: true, capture: true })));
      await page.mouse.wheel(0, 40);
      await seen;
    }],
    // Characters off the US keyboard arrive as text alone, as an input method commits them.
    ['typing Chinese', () => page.keyboard.type('相机')],
  ];
  for (const [name, input] of inputs) {
    await search.click();
    await pause();
    await page.keyboard.press('Shift');
    await page.clock.runFor(5 * MINUTE - 1000);
    await input();
    await page.clock.runFor(5 * MINUTE - 1);
    await assertStillOpen('物品清单').catch((e) => assert.fail(`${name}: ${e.message}`));
    await page.clock.runFor(1);
    await assertLocked();
    await page.clock.resume();
    await unlockBackTo('物品清单');
  }
});

test('a saved value takes effect at once; the stored one is read on the way back in', async () => {
  const { page } = app;
  await goTo(page, '设置');
  const minutes = page.getByLabel('自动锁定（分钟）');
  await minutes.click();
  await page.keyboard.press('Control+a');
  await page.keyboard.type('2');
  await page.getByRole('button', { name: '保存设置' }).click();
  await page.getByRole('button', { name: '已保存 ✓' }).waitFor();
  await expectLockAfter(2 * MINUTE, '设置');

  // Changed behind the page's back: the page must ask the core when it opens again.
  const settings = { auto_lock_minutes: 3, default_category: '其他', currency_symbol: '¥' };
  assert.deepEqual(await app.invoke('save_settings', { settings }), { ok: null });
  await unlockBackTo('设置');
  await coreUnlocked(); // the page's own reading of the settings is answered by now
  await expectLockAfter(3 * MINUTE, '设置');
  await unlockBackTo('设置');
});

test('a page that wakes after the limit locks at once, whatever wakes it', async () => {
  const { page } = app;
  const wakers = [
    ['becoming visible', () => page.evaluate(() => document.dispatchEvent(new Event('visibilitychange')))],
    ['getting focus', () => page.evaluate(() => window.dispatchEvent(new Event('focus')))],
    ['the first pointer move', () => page.mouse.move(300, 300)],
  ];
  for (const [name, wake] of wakers) {
    await page.mouse.move(200, 200);
    await pause();
    await page.keyboard.press('Shift');
    // Asleep: the clock moves on while no timer runs.
    const now = await page.evaluate(() => Date.now());
    await page.clock.setSystemTime(now + 10 * MINUTE);
    await assertStillOpen('设置');
    await wake();
    await assertLocked().catch((e) => assert.fail(`${name}: ${e.message}`));
    await page.clock.resume();
    await unlockBackTo('设置');
  }
});
