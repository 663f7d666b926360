import assert from 'node:assert/strict';
import { test } from 'node:test';
import { appForTests, callsOf, clearByKeys, css, eventually, suggestionsOf, toastText } from './harness.mjs';

const app = appForTests({ password: 'pw-lamp-1987', open: '物品' });

const rows = () => app.page.getByRole('listitem');
const rowNames = () => rows().locator(':scope > div > div:first-child').allInnerTexts();
const editor = () => app.page.getByRole('dialog');
const field = (placeholder) => editor().getByPlaceholder(placeholder, { exact: true });
const coreItems = async () => (await app.invoke('get_items')).ok;
const lastCall = (cmd) => callsOf(app.calls, cmd).at(-1);

async function rowOf(name) {
  const row = rows().filter({ has: app.page.getByText(name, { exact: true }) });
  await row.waitFor();
  return row;
}

test('an empty inventory shows the empty text', async () => {
  await app.page.getByText('暂无物品').waitFor();
});

test('the editor refuses an empty name; a new item sends only the name and the three defaults', async () => {
  const { page } = app;
  await page.getByRole('button', { name: '添加物品' }).click();
  await editor().getByRole('heading', { name: '添加物品' }).waitFor();
  await app.shot('items-editor-new');
  await editor().getByRole('button', { name: '保存' }).click();
  // Said under the name, which takes the focus.
  await editor().getByText('请输入物品名称').waitFor();
  assert.equal(await field('物品名称 *').getAttribute('aria-invalid'), 'true');
  assert.equal(await toastText(page), '');
  assert.equal(callsOf(app.calls, 'create_item').length, 0);

  await page.keyboard.type('台灯');
  await editor().getByRole('button', { name: '保存' }).click();
  await editor().waitFor({ state: 'detached' });
  assert.deepEqual(lastCall('create_item').args, { req: { quantity: 1, status: '在用', category: '其他', name: '台灯' } });

  const row = await rowOf('台灯');
  assert.equal(await row.innerText(), '台灯\n其他×1\n在用');
  assert.equal(await css(row.getByText('在用'), 'background-color'), 'rgb(52, 199, 89)');
});

test('a full item: number fields read as typed, dates are stored as YYYY-MM-DD', async () => {
  const { page } = app;
  await page.getByRole('button', { name: '添加物品' }).click();
  await page.keyboard.type('USB 集线器');
  await clearByKeys(page, field('分类'));
  await page.keyboard.type('电子产品');
  await editor().getByRole('combobox', { name: '状态' }).selectOption('借出');
  await field('存放位置').click();
  await page.keyboard.type('书房');
  await field('数量').click();
  await page.keyboard.press('End');
  await page.keyboard.press('Backspace');
  await page.keyboard.type('2');
  await field('购买价格').click();
  await page.keyboard.type('12.5');
  assert.equal(await field('购买价格').inputValue(), '12.5', 'typing a fraction is not disturbed');
  await editor().getByLabel('购买日期').click();
  await page.keyboard.type('2024-05-01');
  await editor().getByLabel('保修截止').click();
  await page.keyboard.type('20260501');
  await field('备注').click();
  await page.keyboard.type('USB-C 接口');
  await editor().getByRole('button', { name: '保存' }).click();
  await editor().waitFor({ state: 'detached' });

  const hub = (await coreItems()).find((i) => i.name === 'USB 集线器');
  assert.deepEqual(
    [hub.category, hub.status, hub.location, hub.quantity, hub.purchase_price, hub.purchase_date, hub.warranty_date, hub.notes],
    ['电子产品', '借出', '书房', 2, 12.5, '2024-05-01', '2026-05-01', 'USB-C 接口'],
  );
  const row = await rowOf('USB 集线器');
  assert.equal(await row.innerText(), 'USB 集线器\n电子产品📍 书房×2¥12.50\n借出');
  assert.equal(await css(row.getByText('借出'), 'background-color'), 'rgb(88, 86, 214)');
  // By category in pinyin order: 电子产品 (dian) before 其他 (qi), which the core lists first.
  assert.deepEqual(await rowNames(), ['USB 集线器', '台灯']);
  await app.shot('items-list');
});

test('editing sends all nine fields with the id; a cleared price stores 0 and hides the price', async () => {
  const { page } = app;
  const hub = (await coreItems()).find((i) => i.name === 'USB 集线器');
  await (await rowOf('USB 集线器')).getByRole('button', { name: '编辑' }).click();
  await editor().getByRole('heading', { name: '编辑物品' }).waitFor();
  assert.equal(await field('存放位置').inputValue(), '书房');
  assert.equal(await editor().getByLabel('购买日期').inputValue(), '2024-05-01');
  await editor().getByRole('combobox', { name: '状态' }).selectOption('已损');
  await field('购买价格').click();
  await page.keyboard.press('End');
  for (let i = 0; i < '12.5'.length; i++) await page.keyboard.press('Backspace');
  await page.keyboard.press('Tab');
  assert.equal(await field('购买价格').inputValue(), '', 'the field shows what was typed');
  await app.shot('items-editor-edit');
  await editor().getByRole('button', { name: '保存' }).click();
  await editor().waitFor({ state: 'detached' });

  assert.deepEqual(lastCall('update_item').args.req, {
    name: 'USB 集线器',
    category: '电子产品',
    location: '书房',
    quantity: 2,
    purchase_date: '2024-05-01',
    purchase_price: 0,
    warranty_date: '2026-05-01',
    notes: 'USB-C 接口',
    status: '已损',
    brand: '',
    model: '',
    serial_number: '',
    purchase_place: '',
    current_value: null,
    id: hub.id,
  });
  const row = await rowOf('USB 集线器');
  await eventually(async () => assert.equal(await row.innerText(), 'USB 集线器\n电子产品📍 书房×2\n已损'));
  assert.equal(await css(row.getByText('已损'), 'background-color'), 'rgb(255, 59, 48)');
});

test('closing the editor saves nothing; a refused save keeps the editor open with its content', async () => {
  const { page } = app;
  const before = callsOf(app.calls, 'update_item').length;
  await (await rowOf('台灯')).getByRole('button', { name: '编辑' }).click();
  await editor().getByRole('button', { name: '关闭' }).click();
  await editor().waitFor({ state: 'detached' });
  const creates = callsOf(app.calls, 'create_item').length;
  await page.getByRole('button', { name: '添加物品' }).click();
  await page.keyboard.type('巨多');
  await field('数量').click();
  await page.keyboard.press('End');
  await page.keyboard.press('Backspace');
  await page.keyboard.type('3000000000');
  await editor().getByRole('button', { name: '保存' }).click();
  // Beyond what the core stores: said at the field, and nothing is sent.
  await editor().getByText('数量太大').waitFor();
  assert.equal(callsOf(app.calls, 'create_item').length, creates);
  assert.equal(await field('物品名称 *').inputValue(), '巨多');
  assert.equal(await field('数量').inputValue(), '3000000000');
  await editor().getByRole('button', { name: '取消' }).click();
  await editor().getByRole('button', { name: '放弃' }).click();
  assert.equal(callsOf(app.calls, 'update_item').length, before);
  assert.deepEqual((await coreItems()).map((i) => i.name).sort(), ['USB 集线器', '台灯'].sort());
});

test('choosing the page already shown keeps its state and loads nothing', async () => {
  const { page } = app;
  const search = page.getByPlaceholder('搜索物品...');
  await search.fill('台');
  const loads = callsOf(app.calls, 'get_items').length;
  await page.getByRole('navigation').getByRole('button', { name: '物品' }).click();
  await page.waitForTimeout(200);
  assert.equal(await search.inputValue(), '台');
  assert.equal(callsOf(app.calls, 'get_items').length, loads);
  await search.fill('');
});

test('filters offer categories in first-appearance order and the five statuses; a vanished category stays in force', async () => {
  const { page } = app;
  const categoryFilter = page.getByRole('combobox', { name: '按分类筛选' });
  const statusFilter = page.getByRole('combobox', { name: '按状态筛选' });
  const categories = [...new Set((await coreItems()).map((i) => i.category))];
  assert.deepEqual(await categoryFilter.locator('option').allInnerTexts(), ['全部分类', ...categories]);
  assert.deepEqual(await statusFilter.locator('option').allInnerTexts(), ['全部状态', '在用', '闲置', '借出', '已损', '已处理']);

  await statusFilter.selectOption('已损');
  await eventually(async () => assert.deepEqual(await rowNames(), ['USB 集线器']));
  await statusFilter.selectOption('');
  await categoryFilter.selectOption('电子产品');
  await eventually(async () => assert.deepEqual(await rowNames(), ['USB 集线器']));

  // Deleting happens at the first click and reloads the list.
  await (await rowOf('USB 集线器')).getByRole('button', { name: '删除' }).click();
  await page.getByText('暂无物品').waitFor();
  assert.deepEqual((await coreItems()).map((i) => i.name), ['台灯']);
  assert.deepEqual(await categoryFilter.locator('option').allInnerTexts(), ['全部分类', '其他']);
  await categoryFilter.selectOption('');
  await eventually(async () => assert.deepEqual(await rowNames(), ['台灯']));
  assert.deepEqual(app.pageErrors, []);
});

test('a category and a location of one’s own are typed, saved trimmed, filtered by and suggested next time', async () => {
  const { page } = app;
  const NINE = ['电子产品', '家具', '服饰', '书籍', '工具', '厨具', '运动', '收藏', '其他'];
  await page.getByRole('button', { name: '添加物品' }).click();
  await page.keyboard.type('积木');
  assert.deepEqual(await suggestionsOf(field('分类')), NINE, 'the one in use is among the nine');
  await clearByKeys(page, field('分类'));
  await page.keyboard.type(' 玩具 ');
  await field('存放位置').click();
  await page.keyboard.type('儿童房 ');
  await editor().getByRole('button', { name: '保存' }).click();
  await editor().waitFor({ state: 'detached' });
  const saved = (await coreItems()).find((i) => i.name === '积木');
  assert.deepEqual([saved.category, saved.location], ['玩具', '儿童房']);

  const categoryFilter = page.getByRole('combobox', { name: '按分类筛选' });
  assert.deepEqual(await categoryFilter.locator('option').allInnerTexts(), ['全部分类', ...new Set((await coreItems()).map((i) => i.category))]);
  await categoryFilter.selectOption('玩具');
  await eventually(async () => assert.deepEqual(await rowNames(), ['积木']));
  await categoryFilter.selectOption('');

  await page.getByRole('button', { name: '添加物品' }).click();
  assert.deepEqual(await suggestionsOf(field('分类')), [...NINE, '玩具']);
  assert.deepEqual(await suggestionsOf(field('存放位置')), ['儿童房']);
  // Any text goes, and what is typed is not replaced by a suggestion.
  await clearByKeys(page, field('分类'));
  await page.keyboard.type('玩');
  assert.equal(await field('分类').inputValue(), '玩');
  await editor().getByRole('button', { name: '取消' }).click();
  await editor().getByRole('button', { name: '放弃' }).click();
  await editor().waitFor({ state: 'detached' });

  await (await rowOf('积木')).getByRole('button', { name: '编辑' }).click();
  assert.deepEqual([await field('分类').inputValue(), await field('存放位置').inputValue()], ['玩具', '儿童房']);
  await editor().getByRole('button', { name: '取消' }).click();
  await editor().waitFor({ state: 'detached' });
  assert.deepEqual(app.pageErrors, []);
});
