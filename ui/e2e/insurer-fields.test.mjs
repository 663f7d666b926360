import assert from 'node:assert/strict';
import { test } from 'node:test';
import { appForTests, callsOf, clearByKeys, eventually, goTo } from './harness.mjs';

const app = appForTests({ password: 'insurer-pw', open: '物品' });

const editor = () => app.page.getByRole('dialog');
const field = (placeholder) => editor().getByPlaceholder(placeholder, { exact: true });
const lastCall = (cmd) => callsOf(app.calls, cmd).at(-1);
const rows = () => app.page.getByRole('listitem');

async function typeInto(placeholder, text) {
  await field(placeholder).click();
  await app.page.keyboard.type(text);
}

async function save() {
  await editor().getByRole('button', { name: '保存' }).click();
  await editor().waitFor({ state: 'detached' });
}

async function cards() {
  await goTo(app.page, '物品');
  await goTo(app.page, '仪表盘');
  const view = app.page.getByRole('heading', { name: '仪表盘' }).locator('..');
  await view.waitFor();
  return (await view.locator(':scope > div:nth-of-type(1) > div').allInnerTexts()).map((c) => c.split('\n'));
}

test("an insurer's fields are typed, saved, shown again and searched", async () => {
  const { page } = app;
  await page.getByRole('button', { name: '添加物品' }).click();
  await typeInto('物品名称 *', '旧台灯');
  await save();
  // Left alone, none of them travels: the core keeps them empty.
  assert.deepEqual(Object.keys(lastCall('create_item').args.req).sort(), ['category', 'name', 'quantity', 'status']);

  await page.getByRole('button', { name: '添加物品' }).click();
  await typeInto('物品名称 *', '相机');
  await typeInto('品牌', '索尼');
  await typeInto('型号', 'A7M4');
  await typeInto('序列号', 'SN-0042');
  await typeInto('购买渠道', '京东');
  await clearByKeys(page, field('数量'));
  await page.keyboard.type('2');
  await typeInto('当前价值', '9800.5');
  await save();
  const sent = lastCall('create_item').args.req;
  assert.deepEqual(
    [sent.brand, sent.model, sent.serial_number, sent.purchase_place, sent.current_value],
    ['索尼', 'A7M4', 'SN-0042', '京东', 9800.5],
  );

  // The serial number finds the item; so do brand and model.
  for (const text of ['SN-0042', '索尼', 'A7M4']) {
    const search = page.getByPlaceholder('搜索物品...');
    await search.click();
    await clearByKeys(page, search);
    await page.keyboard.type(text);
    await eventually(async () => assert.equal(await rows().count(), 1, text));
    assert.match(await rows().first().innerText(), /^相机/);
  }

  await rows().first().getByRole('button', { name: '编辑' }).click();
  assert.equal(await field('品牌').inputValue(), '索尼');
  assert.equal(await field('序列号').inputValue(), 'SN-0042');
  assert.equal(await field('当前价值').inputValue(), '9800.5');
  await field('当前价值').click();
  await clearByKeys(page, field('当前价值'));
  await page.keyboard.press('Tab');
  assert.equal(await field('当前价值').inputValue(), '', 'a cleared value is unknown, not 0');
  await save();
  assert.equal(lastCall('update_item').args.req.current_value, null);
  assert.equal(lastCall('update_item').args.req.brand, '索尼');
});

test('the dashboard totals the current values beside the total value, once an item has one', async () => {
  // The first test left two items, the camera's value cleared again.
  assert.deepEqual((await cards()).map((c) => c[0]), ['物品总数', '总价值', '分类数', '存放位置']);
  const [camera] = (await app.invoke('get_items')).ok.filter((i) => i.name === '相机');
  await app.invoke('update_item', { req: { ...camera, current_value: 1200 } });
  assert.deepEqual((await cards()).slice(0, 3), [
    ['物品总数', '2'],
    ['总价值', '¥0.00'],
    ['当前价值合计', '¥2,400.00'],
  ]);
});
