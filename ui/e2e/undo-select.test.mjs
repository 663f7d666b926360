// Deleting can be taken back for a while, and many rows can be ticked and
// changed or deleted at once, each change one command.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { appForTests, callsOf, eventually, openPage, pauseClock } from './harness.mjs';

const app = appForTests({ password: 'pw-lamp-1987', beforeLoad: (page) => page.clock.install() });

// Names that sort by pinyin in this order, all in one category.
const NAMES = ['阿胶', '冰箱', '茶几', '灯泡', '耳机', '风扇', '钢琴'];

const rows = () => app.page.getByRole('listitem');
const rowNames = () => rows().locator(':scope > div > div:first-child').allInnerTexts();
const rowOf = (name) => rows().filter({ has: app.page.getByText(name, { exact: true }) });
const box = (name) => app.page.getByRole('checkbox', { name: `选择「${name}」` });
const notice = () => app.page.getByRole('status');
const bar = () => app.page.getByRole('toolbar', { name: '批量操作' });
const coreItems = async () => (await app.invoke('get_items')).ok;
const byName = (items) => Object.fromEntries(items.map((i) => [i.name, i]));

async function checked() {
  const names = await rowNames();
  const out = [];
  for (const n of names) if (await box(n).isChecked()) out.push(n);
  return out;
}

test('the items are there', async () => {
  for (const name of NAMES) {
    assert.ok((await app.invoke('create_item', { req: { name, category: '家具', location: '书房', notes: `「${name}」\n` } })).ok);
  }
  await openPage(app.page, '物品');
  await app.page.getByRole('combobox', { name: '排序' }).selectOption('name');
  await eventually(async () => assert.deepEqual(await rowNames(), NAMES));
});

test('a deleted item comes back whole from the notice, which goes after 8 seconds', async () => {
  const { page } = app;
  await pauseClock(page);
  const before = byName(await coreItems());
  await rowOf('茶几').getByRole('button', { name: '删除' }).click();
  await notice().waitFor();
  assert.match(await notice().innerText(), /^已删除「茶几」\s*·\s*撤销$/);
  await eventually(async () => assert.equal((await rowNames()).includes('茶几'), false));
  await notice().getByRole('button', { name: '撤销' }).click();
  await eventually(async () => assert.deepEqual(await rowNames(), NAMES));
  assert.deepEqual(byName(await coreItems())['茶几'], before['茶几'], 'same id, fields and times');
  await notice().waitFor({ state: 'detached' });

  await rowOf('灯泡').getByRole('button', { name: '删除' }).click();
  await notice().waitFor();
  await page.clock.runFor(7999);
  assert.equal(await notice().count(), 1);
  await page.clock.runFor(1);
  await notice().waitFor({ state: 'detached' });
  // Gone for good: Ctrl+Z with no notice brings nothing back.
  await page.keyboard.press('Control+z');
  await app.answered();
  assert.equal(callsOf(app.calls, 'restore_items').length, 1);
  assert.equal(byName(await coreItems())['灯泡'], undefined);
  assert.deepEqual(await app.invoke('restore_items', { items: [before['灯泡']] }), { ok: null });
  await openPage(page, '仪表盘');
  await openPage(page, '物品');
  await eventually(async () => assert.deepEqual(await rowNames(), NAMES));
});

test('Ctrl+Z takes a deletion back while the notice shows', async () => {
  const { page } = app;
  const before = byName(await coreItems());
  await rowOf('风扇').getByRole('button', { name: '删除' }).click();
  await notice().waitFor();
  await eventually(async () => assert.equal((await rowNames()).includes('风扇'), false));
  await page.keyboard.press('Control+z');
  await eventually(async () => assert.deepEqual(await rowNames(), NAMES));
  assert.deepEqual(byName(await coreItems())['风扇'], before['风扇']);
  await notice().waitFor({ state: 'detached' });
});

test('Shift+click ticks a range, Ctrl+A in the list ticks all, Escape clears', async () => {
  const { page } = app;
  await box('冰箱').click();
  await box('耳机').click({ modifiers: ['Shift'] });
  assert.deepEqual(await checked(), ['冰箱', '茶几', '灯泡', '耳机']);
  assert.match(await bar().innerText(), /已选 4 项/);
  await app.shot('items-selected');
  // Backwards from the same start.
  await box('阿胶').click({ modifiers: ['Shift'] });
  assert.deepEqual(await checked(), ['阿胶', '冰箱', '茶几', '灯泡', '耳机']);
  // A plain click unticks one and starts the next range there.
  await box('茶几').click();
  await box('风扇').click({ modifiers: ['Shift'] });
  assert.deepEqual(await checked(), ['阿胶', '冰箱', '茶几', '灯泡', '耳机', '风扇']);
  await page.keyboard.press('Escape');
  await eventually(async () => assert.deepEqual(await checked(), []));
  await bar().waitFor({ state: 'detached' });

  await box('钢琴').click();
  await page.keyboard.press('Control+a');
  await eventually(async () => assert.deepEqual(await checked(), NAMES));
  await page.keyboard.press('Escape');
  await eventually(async () => assert.deepEqual(await checked(), []));
});

test('the ticked items move, change status and are deleted together, one command each, and come back', async () => {
  const { page } = app;
  await box('冰箱').click();
  await box('灯泡').click({ modifiers: ['Shift'] });
  await bar().getByRole('button', { name: '修改位置' }).click();
  await page.keyboard.type('储物间');
  await page.keyboard.press('Enter');
  await app.answered();
  const moved = callsOf(app.calls, 'update_items');
  assert.equal(moved.length, 1);
  const items = byName(await coreItems());
  assert.deepEqual(moved[0].args.req, {
    ids: ['冰箱', '茶几', '灯泡'].map((n) => items[n].id),
    field: 'location',
    value: '储物间',
  });
  assert.deepEqual(
    NAMES.map((n) => items[n].location),
    ['书房', '储物间', '储物间', '储物间', '书房', '书房', '书房'],
  );
  await eventually(async () => assert.match(await rowOf('茶几').innerText(), /📍 储物间/));

  // Still ticked: the status of the same three.
  await bar().getByRole('button', { name: '修改状态' }).click();
  await bar().getByRole('combobox').selectOption('借出');
  await bar().getByRole('button', { name: '修改状态' }).click();
  await app.answered();
  assert.deepEqual(
    Object.values(byName(await coreItems())).filter((i) => i.status === '借出').map((i) => i.name).sort(),
    ['冰箱', '茶几', '灯泡'].sort(),
  );

  const before = byName(await coreItems());
  await bar().getByRole('button', { name: '删除' }).click();
  await notice().waitFor();
  assert.match(await notice().innerText(), /^已删除 3 件物品/);
  await app.shot('items-undo-notice');
  assert.equal(callsOf(app.calls, 'delete_items').at(-1).args.ids.length, 3);
  await eventually(async () => assert.deepEqual(await rowNames(), ['阿胶', '耳机', '风扇', '钢琴']));
  assert.deepEqual(await checked(), []);
  await notice().getByRole('button', { name: '撤销' }).click();
  await eventually(async () => assert.deepEqual(await rowNames(), NAMES));
  assert.deepEqual(byName(await coreItems()), before, 'all three back whole');
  assert.deepEqual(app.pageErrors, []);
});
