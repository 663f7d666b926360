// Everyday editing on the items page, typed key by key and clicked as a person
// does: number fields, double clicks, and the editor as a keyboard-modal dialog.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { appForTests, callsOf, clearByKeys, eventually, goTo, holdCalls } from './harness.mjs';

const app = appForTests({ password: 'pw', open: '物品' });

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

test('number fields keep the typed text; the fallbacks show only when the field is left', async () => {
  const { page } = app;
  await addItem('台灯');

  const quantity = field('数量');
  await clearByKeys(app.page, quantity);
  assert.equal(await quantity.inputValue(), '', 'emptying the quantity leaves it empty');
  await page.keyboard.type('3');
  assert.equal(await quantity.inputValue(), '3');

  const price = field('购买价格');
  await price.click();
  await page.keyboard.type('.5');
  assert.equal(await price.inputValue(), '.5');
  // Enter in a single-line field saves.
  await page.keyboard.press('Enter');
  await editor().waitFor({ state: 'detached' });
  assert.deepEqual(callsOf(app.calls, 'create_item').at(-1).args.req, {
    quantity: 3,
    status: '在用',
    category: '其他',
    name: '台灯',
    purchase_price: 0.5,
  });

  await addItem('负数');
  await clearByKeys(app.page, quantity);
  await page.keyboard.type('-3');
  assert.equal(await quantity.inputValue(), '-3');
  await price.click();
  await page.keyboard.type('-0.5');
  assert.equal(await price.inputValue(), '-0.5');
  await editor().getByRole('button', { name: '保存' }).click();
  await editor().waitFor({ state: 'detached' });
  const negative = await coreItem('负数');
  assert.deepEqual([negative.quantity, negative.purchase_price], [-3, -0.5]);

  // Left empty or at zero, the field shows what will be stored once the user moves on.
  await addItem('回退');
  await clearByKeys(app.page, quantity);
  await page.keyboard.press('Tab');
  assert.equal(await quantity.inputValue(), '1');
  await clearByKeys(app.page, quantity);
  await page.keyboard.type('0');
  assert.equal(await quantity.inputValue(), '0', 'a zero stays while the user is in the field');
  await price.click();
  assert.equal(await quantity.inputValue(), '1');
  await page.keyboard.type('7');
  await page.keyboard.press('Backspace');
  assert.equal(await price.inputValue(), '');
  await page.keyboard.press('Tab');
  assert.equal(await price.inputValue(), '0');
  await clearByKeys(app.page, price);
  await page.keyboard.type('2.7');
  await quantity.click();
  await page.keyboard.press('End');
  await page.keyboard.type('.9');
  await editor().getByRole('button', { name: '保存' }).click();
  await editor().waitFor({ state: 'detached' });
  const fallback = await coreItem('回退');
  assert.deepEqual([fallback.quantity, fallback.purchase_price], [1, 2.7]);
});

test('an emptied quantity saved with Enter stores 1 and shows it while the editor stays', async () => {
  const { page } = app;
  await addItem('');
  const quantity = field('数量');
  await clearByKeys(app.page, quantity);
  // No name: the save is refused and the editor stays, showing what it would send.
  await page.keyboard.press('Enter');
  await eventually(async () => assert.equal(await page.getByRole('alert').innerText(), '请输入物品名称'));
  assert.equal(await quantity.inputValue(), '1');
  await page.keyboard.press('Escape');
  await editor().waitFor({ state: 'detached' });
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
  assert.equal((await heights('[role="dialog"] :is(input, select)')).length, 1);
  await page.keyboard.press('Escape');
  await editor().waitFor({ state: 'detached' });
});

test('a category or status the editor does not offer is shown and kept', async () => {
  const { page } = app;
  await app.invoke('create_item', { req: { name: '花盆', category: '园艺', status: '待修' } });
  await goTo(page, '仪表盘');
  await goTo(page, '物品');
  await rowOf('花盆').getByRole('button', { name: '编辑' }).click();
  const [category, status] = await editor().getByRole('combobox').all();
  assert.deepEqual([await category.inputValue(), await status.inputValue()], ['园艺', '待修']);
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
