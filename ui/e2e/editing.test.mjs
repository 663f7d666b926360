// Everyday editing on the items page, typed key by key and clicked as a person
// does: number fields, double clicks, and the editor as a keyboard-modal dialog.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { appForTests, callsOf, clearByKeys, eventually, goTo, holdCalls, toastText } from './harness.mjs';

const app = appForTests({ password: 'pw-lamp-1987', open: '物品' });

const editor = () => app.page.getByRole('dialog');
const field = (placeholder) => editor().getByPlaceholder(placeholder, { exact: true });
const addButton = () => app.page.getByRole('button', { name: '添加物品' });
const coreItems = async () => (await app.invoke('get_items')).ok;
const coreItem = async (name) => (await coreItems()).find((i) => i.name === name);
const rowNames = () => app.page.getByRole('listitem').locator(':scope > div > div:first-child').allInnerTexts();
const rowOf = (name) => app.page.getByRole('listitem').filter({ has: app.page.getByText(name, { exact: true }) });
const focusedPlaceholder = () => app.page.evaluate(() => document.activeElement?.getAttribute('placeholder') ?? null);

/**
 * The page sends its calls one after another; once a call of our own has been
 * answered, every call the page had started before it has been sent too.
 */
const settled = () => app.invoke('is_unlocked');

async function addItem(name) {
  await addButton().click();
  await app.page.keyboard.type(name);
}

const errorOf = (placeholder) => field(placeholder).evaluate((el) => {
  const line = el.getAttribute('aria-describedby');
  return el.getAttribute('aria-invalid') === 'true' ? document.getElementById(line)?.textContent ?? '(no line)' : null;
});
const pressSave = () => editor().getByRole('button', { name: '保存' }).click();

/** Replaces a field's text key by key. */
async function retype(placeholder, text) {
  await clearByKeys(app.page, field(placeholder));
  await app.page.keyboard.type(text);
}

test('fields say what is wrong under themselves, take the focus, and nothing is saved until they are right', async () => {
  const { page } = app;
  const creates = () => callsOf(app.calls, 'create_item').length;
  const before = creates();
  await addItem('   ');
  await retype('数量', '2.5');
  await retype('购买价格', '1,299.505');
  await pressSave();
  assert.equal(await errorOf('物品名称 *'), '请输入物品名称');
  assert.equal(await errorOf('数量'), '数量须为整数');
  assert.equal(await errorOf('购买价格'), '价格最多两位小数');
  assert.equal(await focusedPlaceholder(), '物品名称 *', 'the first wrong field has the focus');
  assert.equal(await toastText(page), '', 'no toast: the fields say it');
  await app.shot('editor-field-errors');

  // Typing into a field takes its mark away; the others stay until the next save.
  await page.keyboard.type('  台灯 ');
  assert.equal(await errorOf('物品名称 *'), null);
  assert.equal(await errorOf('数量'), '数量须为整数');

  const refusals = [
    ['数量', '0', '数量至少为 1'],
    ['数量', '-3', '数量至少为 1'],
    ['数量', '99999999999', '数量太大'],
    ['数量', '两个', '数量须为整数'],
    ['数量', '3', null],
    ['购买价格', '-1', '价格不能为负数'],
    ['购买价格', '12,34,5', '价格须为数字，如 1,299.50'],
  ];
  for (const [placeholder, text, error] of refusals) {
    await retype(placeholder, text);
    await pressSave();
    assert.equal(await errorOf(placeholder), error, `${placeholder} ${text}`);
    if (error) assert.equal(await focusedPlaceholder(), placeholder);
    // The text stays as typed, for the user to correct.
    assert.equal(await field(placeholder).inputValue(), text);
  }
  assert.equal(creates(), before, 'no refused form reached the core');

  await retype('购买价格', '1,299.50');
  await field('存放位置').click();
  await page.keyboard.type('车库 ');
  await page.keyboard.press('Enter');
  await editor().waitFor({ state: 'detached' });
  assert.deepEqual(callsOf(app.calls, 'create_item').at(-1).args.req, {
    quantity: 3,
    status: '在用',
    category: '其他',
    name: '台灯',
    location: '车库',
    purchase_price: 1299.5,
  });

  // Prices as people write them, and the text an edit starts from.
  const written = [
    ['12,5', 12.5],
    ['１,０００', 1000],
    ['¥ 8', 8],
  ];
  for (const [text, price] of written) {
    await rowOf('台灯').getByRole('button', { name: '编辑' }).click();
    await retype('购买价格', text);
    await pressSave();
    await editor().waitFor({ state: 'detached' });
    await settled();
    assert.equal((await coreItem('台灯')).purchase_price, price, text);
  }
  await rowOf('台灯').getByRole('button', { name: '编辑' }).click();
  assert.equal(await field('购买价格').inputValue(), '8');
  await retype('购买价格', '');
  await pressSave();
  await editor().waitFor({ state: 'detached' });
  await settled();
  assert.equal((await coreItem('台灯')).purchase_price, 0, 'a cleared price stores 0');
});

test('a warranty that ends before the purchase asks once before saving', async () => {
  const { page } = app;
  await addItem('保修');
  // Year, month and day, the digits moving on to the next part by themselves.
  await editor().getByLabel('购买日期').click();
  await page.keyboard.type('20240501');
  assert.equal(await editor().getByLabel('购买日期').inputValue(), '2024-05-01');
  await editor().getByLabel('保修截止').click();
  await page.keyboard.type('2023/5/1');
  assert.equal(await editor().getByLabel('保修截止').inputValue(), '2023-05-1', 'the day may go on');
  await page.keyboard.press('Tab');
  assert.equal(await editor().getByLabel('保修截止').inputValue(), '2023-05-01');
  await pressSave();
  const question = editor().getByRole('group', { name: '确认日期' });
  await question.getByText('保修截止早于购买日期，仍要保存？').waitFor();
  assert.equal(callsOf(app.calls, 'create_item').filter((c) => c.args.req.name === '保修').length, 0);
  await app.shot('editor-warranty-question');

  // Going back keeps everything; the next save asks again, and keeping the dates saves.
  await question.getByRole('button', { name: '返回修改' }).click();
  await question.waitFor({ state: 'detached' });
  await pressSave();
  assert.equal(await page.evaluate(() => document.activeElement.textContent), '仍要保存');
  await page.keyboard.press('Enter');
  await editor().waitFor({ state: 'detached' });
  const saved = await coreItem('保修');
  assert.deepEqual([saved.purchase_date, saved.warranty_date], ['2024-05-01', '2023-05-01']);

  // An editor opened anew asks again.
  await rowOf('保修').getByRole('button', { name: '编辑' }).click();
  await field('备注').click();
  await page.keyboard.type('两年');
  await pressSave();
  await question.waitFor();
  await question.getByRole('button', { name: '仍要保存' }).click();
  await editor().waitFor({ state: 'detached' });
  assert.equal((await coreItem('保修')).notes, '两年');
});

test('with unsaved changes, Escape, 取消, the close button and a click beside the panel ask before discarding', async () => {
  const { page } = app;
  const question = () => editor().getByRole('group', { name: '放弃修改' });
  const ways = [
    ['Escape', () => page.keyboard.press('Escape')],
    ['取消', () => editor().getByRole('button', { name: '取消' }).click()],
    ['the close button', () => editor().getByRole('button', { name: '关闭' }).click()],
    ['a click beside the panel', () => page.mouse.click(10, 300)],
  ];
  await addItem('没保存的');
  for (const [way, close] of ways) {
    await close();
    await question().getByText('放弃未保存的修改？').waitFor();
    assert.equal(await page.evaluate(() => document.activeElement.textContent), '继续编辑', way);
    await page.keyboard.press('Enter');
    await question().waitFor({ state: 'detached' });
    assert.equal(await field('物品名称 *').inputValue(), '没保存的', `${way}: 继续编辑 keeps the text`);
    assert.equal(await focusedPlaceholder(), '物品名称 *');
  }
  await app.shot('editor-discard-question');

  // Escape twice discards; so does "放弃".
  await page.keyboard.press('Escape');
  await page.keyboard.press('Escape');
  await editor().waitFor({ state: 'detached' });
  await addButton().click();
  assert.equal(await field('物品名称 *').inputValue(), '', 'a new editor starts afresh');
  await page.keyboard.type('又一个');
  await editor().getByRole('button', { name: '取消' }).click();
  await question().getByRole('button', { name: '放弃' }).click();
  await editor().waitFor({ state: 'detached' });

  // Nothing typed, or typed and taken back: nothing to ask.
  await addButton().click();
  await page.keyboard.press('Escape');
  await editor().waitFor({ state: 'detached' });
  await addButton().click();
  await page.keyboard.type('x');
  await page.keyboard.press('Backspace');
  await page.mouse.click(10, 300);
  await editor().waitFor({ state: 'detached' });
  assert.equal(callsOf(app.calls, 'create_item').filter((c) => ['没保存的', '又一个'].includes(c.args.req.name)).length, 0);
});

test('a double click on a row bin deletes that row only, also when the next row has moved up under the pointer', async () => {
  const { page } = app;
  for (const name of ['甲', '乙', '丙', '丁']) await app.invoke('create_item', { req: { name } });
  await goTo(page, '仪表盘');
  await goTo(page, '物品');
  await rowOf('甲').waitFor();
  const [first, second, third] = await rowNames();
  const bin = rowOf(first).getByRole('button', { name: '删除' });
  const box = await bin.boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;

  // The first click of the double click, then the list is read again and the
  // second row takes the place of the first before the second click lands.
  await page.mouse.move(x, y);
  await page.mouse.down({ clickCount: 1 });
  await page.mouse.up({ clickCount: 1 });
  await rowOf(first).waitFor({ state: 'detached' });
  await eventually(async () => {
    const now = await rowOf(second).getByRole('button', { name: '删除' }).boundingBox();
    assert.equal(now.y, box.y);
  });
  await page.mouse.down({ clickCount: 2 });
  await page.mouse.up({ clickCount: 2 });
  await settled();
  const names = async () => (await coreItems()).map((i) => i.name);
  assert.ok(!(await names()).includes(first));
  assert.ok((await names()).includes(second), 'the row that moved up was deleted too');

  // Separate clicks while the first delete is still out: again, and on the next row.
  const release = await holdCalls(app.page, 'delete_items');
  const deletesBefore = callsOf(app.calls, 'delete_items').length;
  await rowOf(second).getByRole('button', { name: '删除' }).click();
  await rowOf(second).getByRole('button', { name: '删除' }).click();
  await rowOf(third).getByRole('button', { name: '删除' }).click();
  await release();
  await rowOf(second).waitFor({ state: 'detached' });
  await settled();
  assert.equal(callsOf(app.calls, 'delete_items').length, deletesBefore + 1);
  assert.ok((await names()).includes(third));
});

test('saving twice quickly creates one item: a double click, or Enter while the first save is out', async () => {
  const { page } = app;
  const creates = () => callsOf(app.calls, 'create_item').length;

  // The answer is held back so that every later press lands while the first save is out.
  const before = creates();
  const release = await holdCalls(app.page, 'create_item');
  await addItem('双击');
  await editor().getByRole('button', { name: '保存' }).dblclick();
  await page.keyboard.press('Enter');
  await field('物品名称 *').click();
  await page.keyboard.press('Enter');
  await page.keyboard.press('Enter');
  await release();
  await editor().waitFor({ state: 'detached' });
  await settled();
  assert.equal(creates(), before + 1);
  assert.equal((await coreItems()).filter((i) => i.name === '双击').length, 1);

  // And without holding anything back: a plain double click.
  await addItem('再双击');
  await editor().getByRole('button', { name: '保存' }).dblclick();
  await editor().waitFor({ state: 'detached' });
  await settled();
  assert.equal((await coreItems()).filter((i) => i.name === '再双击').length, 1);
});

test('the editor is a modal dialog: focus starts on the name, Tab stays inside, Escape cancels, focus returns', async () => {
  const { page } = app;
  const inDialog = () =>
    page.evaluate(() => document.querySelector('[role="dialog"]').contains(document.activeElement));

  await addButton().click();
  assert.equal(await editor().getAttribute('aria-modal'), 'true');
  assert.equal(await focusedPlaceholder(), '物品名称 *');

  // Round the dialog both ways: focus never reaches the sidebar or the list behind it.
  for (let i = 0; i < 25; i++) {
    await page.keyboard.press('Tab');
    assert.ok(await inDialog(), `Tab ${i + 1} left the dialog`);
  }
  for (let i = 0; i < 25; i++) {
    await page.keyboard.press('Shift+Tab');
    assert.ok(await inDialog(), `Shift+Tab ${i + 1} left the dialog`);
  }
  await field('物品名称 *').click();
  await page.keyboard.press('Shift+Tab');
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), '关闭');
  await page.keyboard.press('Shift+Tab');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), '保存');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), '关闭');

  await field('物品名称 *').click();
  await page.keyboard.type('不要保存');
  const creates = callsOf(app.calls, 'create_item').length;
  // Escape asks first when something was typed; a second Escape discards.
  await page.keyboard.press('Escape');
  await page.keyboard.press('Escape');
  await editor().waitFor({ state: 'detached' });
  assert.equal(callsOf(app.calls, 'create_item').length, creates);
  assert.equal(await page.evaluate(() => document.activeElement.textContent.trim()), '添加物品');

  // Opened from a row's pencil, the focus goes back to that pencil.
  const pencil = rowOf('台灯').getByRole('button', { name: '编辑' });
  await pencil.click();
  assert.equal(await focusedPlaceholder(), '物品名称 *');
  assert.equal(await field('物品名称 *').inputValue(), '台灯');
  await page.keyboard.press('Escape');
  await editor().waitFor({ state: 'detached' });
  assert.ok(await pencil.evaluate((el) => el === document.activeElement));
});

test('the search field and both filters share one height, so do the editor fields; the search icon is centred', async () => {
  const { page } = app;
  const boxes = (selector) =>
    page.evaluate((sel) => [...document.querySelectorAll(sel)].map((el) => el.getBoundingClientRect().toJSON()), selector);
  const heights = async (selector) => [...new Set((await boxes(selector)).map((b) => b.height))];
  assert.equal((await heights('main > div > div:nth-of-type(2) :is(input, select)')).length, 1);
  const [icon] = await boxes('main svg.lucide-search');
  const [search] = await boxes('main input[placeholder="搜索物品..."]');
  assert.ok(Math.abs(icon.y + icon.height / 2 - (search.y + search.height / 2)) < 0.5, 'the icon sits in the middle of the field');

  await addButton().click();
  // The file chooser's own input is never seen: a button opens it.
  assert.equal((await heights('[role="dialog"] :is(input:not([type="file"]), select)')).length, 1);
  await page.keyboard.press('Escape');
  await editor().waitFor({ state: 'detached' });
});

test('a category or status of the item’s own is shown and kept', async () => {
  const { page } = app;
  await app.invoke('create_item', { req: { name: '花盆', category: '园艺', status: '待修' } });
  await goTo(page, '仪表盘');
  await goTo(page, '物品');
  await rowOf('花盆').getByRole('button', { name: '编辑' }).click();
  const values = await Promise.all(['分类', '状态'].map((name) => editor().getByRole('combobox', { name }).inputValue()));
  assert.deepEqual(values, ['园艺', '待修']);
  await field('存放位置').click();
  await page.keyboard.type('阳台');
  await page.keyboard.press('Enter');
  await editor().waitFor({ state: 'detached' });
  const saved = await coreItem('花盆');
  assert.deepEqual([saved.category, saved.status, saved.location], ['园艺', '待修', '阳台']);
});

test('names and detail lines cut short at the right edge carry their whole text for hovering', async () => {
  const { page } = app;
  const name = '一个名字很长很长的物品'.repeat(8);
  const location = '储藏室最里面的柜子'.repeat(6);
  await app.invoke('create_item', { req: { name, category: '收藏', location, quantity: 12, purchase_price: 99.5 } });
  await goTo(page, '仪表盘');
  await goTo(page, '物品');
  const row = rowOf(name);
  const nameLine = row.getByText(name, { exact: true });
  const detailLine = nameLine.locator('xpath=following-sibling::div');
  for (const line of [nameLine, detailLine]) {
    assert.ok(await line.evaluate((el) => el.scrollWidth > el.clientWidth), 'the line is cut short');
  }
  assert.equal(await nameLine.getAttribute('title'), name);
  assert.equal(await detailLine.getAttribute('title'), `收藏  📍 ${location}  ×12  ¥99.50`);
  assert.deepEqual(app.pageErrors, []);
});
