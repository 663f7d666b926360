import assert from 'node:assert/strict';
import { test } from 'node:test';
import { appForTests, callsOf, clearByKeys, css, eventually, expectToast, goTo, holdCalls, toastText } from './harness.mjs';

let releaseCheck;
// Hold the start-up check back so that what shows before its answer can be seen.
const app = appForTests({
  beforeLoad: async (page) => {
    releaseCheck = await holdCalls(page, 'check_has_master_password');
  },
});

const password = () => app.page.getByPlaceholder('主密码', { exact: true });
const confirmation = () => app.page.getByPlaceholder('确认密码');

test('the unlock form shows until the start-up check answers, then the setup form', async () => {
  const { page } = app;
  await page.getByText('输入主密码解锁').waitFor();
  assert.equal(await confirmation().count(), 0);
  // The password field has the focus from the start: typing goes straight in.
  await page.keyboard.type('typed early');
  await releaseCheck();
  await page.getByText('设置主密码以保护数据').waitFor();
  // Same screen, new mode: what was typed stays.
  assert.equal(await password().inputValue(), 'typed early');
  await app.shot('lock-setup');
});

const errorOf = (locator) =>
  locator.evaluate((el) =>
    el.getAttribute('aria-invalid') === 'true'
      ? document.getElementById(el.getAttribute('aria-describedby'))?.textContent ?? '(no line)'
      : null,
  );
const focused = () =>
  app.page.evaluate(() => document.activeElement?.getAttribute('placeholder') ?? document.activeElement?.textContent);

test('setup: an empty password does nothing, a short one and a mismatch are refused at their field', async () => {
  const { page, calls } = app;
  await clearByKeys(page, password());
  await page.getByRole('button', { name: '创建密码' }).click();
  await app.answered();
  assert.equal(await toastText(page), '');
  assert.equal(callsOf(calls, 'setup_master_password').length, 0);
  await page.getByText('请记住主密码：忘记后无法找回，只能清除全部数据后重新开始。').waitFor();

  // Tab goes field, field, button; the eye comes after them.
  await password().click();
  await page.keyboard.type('短密码1234');
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Tab');
  assert.equal(await focused(), '确认密码');
  await page.keyboard.type('短密码1');
  await page.keyboard.press('Tab');
  assert.equal(await focused(), '创建密码');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), '显示密码');

  // Four characters: refused at the password, which takes the focus.
  await confirmation().click();
  await page.keyboard.press('Enter');
  assert.equal(await errorOf(password()), '主密码至少需要 8 个字符');
  assert.equal(await focused(), '主密码');
  await page.keyboard.press('End');
  await page.keyboard.type('2345678');
  assert.equal(await errorOf(password()), null, 'typing takes the mark away');
  await page.getByRole('button', { name: '创建密码' }).click();
  assert.equal(await errorOf(confirmation()), '两次密码不一致');
  assert.equal(await focused(), '确认密码');
  assert.equal(await password().inputValue(), '短密码12345678');
  assert.equal(await confirmation().inputValue(), '短密码1');
  assert.equal(callsOf(calls, 'setup_master_password').length, 0);
  assert.equal(await toastText(page), '');
  await app.shot('lock-mismatch');

  // A hint of the strength follows the typing.
  const hint = page.locator('.strength');
  await hint.getByText(/^密码强度：(很弱|弱)/).waitFor();
  await clearByKeys(page, password());
  await page.keyboard.type('correct horse');
  await hint.getByText(/^密码强度：/).waitFor();
  assert.notEqual(await hint.innerText(), '', 'the hint shows for the new text');

  // In setup mode Enter submits only from the confirmation field.
  await clearByKeys(page, confirmation());
  await page.keyboard.type('correct horse');
  await password().press('Enter');
  await app.answered();
  assert.equal(callsOf(calls, 'setup_master_password').length, 0);
});

test('the eye toggles both fields between hidden and clear text', async () => {
  const { page } = app;
  assert.deepEqual([await password().getAttribute('type'), await confirmation().getAttribute('type')], ['password', 'password']);
  await page.getByRole('button', { name: '显示密码' }).click();
  assert.deepEqual([await password().getAttribute('type'), await confirmation().getAttribute('type')], ['text', 'text']);
  await page.getByRole('button', { name: '隐藏密码' }).click();
  assert.equal(await password().getAttribute('type'), 'password');
  // Icons are decoration only.
  const icons = page.locator('svg');
  for (let i = 0; i < (await icons.count()); i++) assert.equal(await icons.nth(i).getAttribute('aria-hidden'), 'true');
});

test('Enter in the confirmation creates the password once, however often it is pressed', async () => {
  const { page, calls } = app;
  // Held back so that the later presses land while the first setup is out:
  // a second setup would replace the master key the first one made.
  const release = await holdCalls(page, 'setup_master_password');
  await confirmation().press('Enter');
  await page.getByRole('button', { name: '处理中...' }).waitFor();
  await confirmation().press('Enter');
  await release();
  await page.getByRole('heading', { name: '仪表盘' }).waitFor();
  await app.invoke('is_unlocked'); // calls go out in order: any second setup is in by now
  assert.deepEqual(callsOf(calls, 'setup_master_password').map((c) => c.args), [{ password: 'correct horse' }]);
  const current = page.getByRole('navigation').getByRole('button', { name: '仪表盘' });
  assert.equal(await css(current, 'background-color'), 'rgb(255, 149, 0)');
});

test('locking shows the unlock form; a wrong password is refused, the right one reopens the last page', async () => {
  const { page, calls } = app;
  await goTo(page, '物品');
  await page.getByRole('heading', { name: '物品清单' }).waitFor();
  await page.getByRole('button', { name: '锁定' }).click();
  await page.getByText('输入主密码解锁').waitFor();
  assert.equal(await password().inputValue(), '', 'the screen starts afresh');
  assert.ok(await password().evaluate((el) => el === document.activeElement), 'the password field has the focus');
  assert.equal((await app.invoke('get_items')).error, '应用已锁定');
  await app.shot('lock-unlock');

  await page.keyboard.type('wrong horse');
  await page.keyboard.press('Enter');
  await expectToast(page, '主密码错误');
  await page.getByRole('button', { name: '解锁' }).waitFor();
  assert.equal(await password().inputValue(), 'wrong horse');
  await app.shot('lock-wrong-password');
  await eventually(async () => assert.equal(await toastText(page), ''), 10_000);

  // The refused text is selected: typing again replaces it.
  await eventually(async () =>
    assert.deepEqual(
      await password().evaluate((el) => [el === document.activeElement, el.selectionStart, el.selectionEnd]),
      [true, 0, 'wrong horse'.length],
    ),
  );
  await page.keyboard.type('correct horse');
  assert.equal(await password().inputValue(), 'correct horse');

  // While the answer is out the button is busy; Enter still submits.
  const release = await holdCalls(page, 'unlock');
  await page.getByRole('button', { name: '解锁' }).click();
  const busy = page.getByRole('button', { name: '处理中...' });
  await busy.waitFor();
  assert.ok(await busy.isDisabled());
  assert.equal(await css(busy, 'opacity'), '0.6');
  await password().press('Enter');
  await release();
  await page.getByRole('heading', { name: '物品清单' }).waitFor();
  // The bridge sends calls one after another, so the second shows up once the first is answered.
  await eventually(() => assert.equal(callsOf(calls, 'unlock').length, 3));
  assert.deepEqual(
    callsOf(calls, 'unlock').map((c) => c.args.password),
    ['wrong horse', 'correct horse', 'correct horse'],
  );
});

test('the page raised no script errors', () => {
  assert.deepEqual(app.pageErrors, []);
});
