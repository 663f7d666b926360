import assert from 'node:assert/strict';
import { test } from 'node:test';
import { answerGetItems, inCategoryOrder, manyItems } from './fixtures.mjs';
import { appForTests, eventually } from './harness.mjs';

// Ten thousand items: the list draws only what the window can show, and still
// reaches every item by scrolling and every match by searching.
const loaded = manyItems(10_000);
const items = inCategoryOrder(loaded);
const app = appForTests({ password: 'pw-lamp-1987', open: '物品', beforeLoad: (page) => answerGetItems(page, loaded) });

const rows = () => app.page.getByRole('listitem');
const names = () => rows().locator(':scope > div > div:first-child').allInnerTexts();

test('only the rows near the visible part are in the document', async () => {
  await eventually(async () => assert.equal(await rows().first().innerText().then((t) => t.split('\n')[0]), items[0].name));
  const drawn = await rows().count();
  assert.ok(drawn > 5 && drawn < 60, `${drawn} rows drawn`);
  const [categories] = await app.page.getByRole('combobox').all();
  assert.deepEqual(await categories.locator('option').allInnerTexts(), ['全部分类', ...new Set(loaded.map((i) => i.category))]);
  await app.shot('items-many');
});

test('scrolling to the end shows the last items in order', async () => {
  const { page } = app;
  // The view itself scrolls; its heading stays at the top.
  await page.locator('main > div').first().evaluate((el) => (el.scrollTop = el.scrollHeight));
  await eventually(async () => assert.equal((await names()).at(-1), items.at(-1).name));
  const shown = await names();
  const start = items.findIndex((i) => i.name === shown[0]);
  assert.deepEqual(shown, items.slice(start, start + shown.length).map((i) => i.name));
  const last = rows().last();
  const box = await last.boundingBox();
  assert.ok(box.y + box.height <= 680, 'the last row is inside the window');
});

test('a search narrows the whole list and the view follows a shorter list', async () => {
  const { page } = app;
  await page.getByPlaceholder('搜索物品...').click();
  await page.keyboard.type('批次 99');
  // Both words, each anywhere: every such item holds 99 in its name as in its notes.
  const expected = items.filter((i) => i.notes.includes('批次') && i.name.includes('99')).map((i) => i.name);
  assert.ok(expected.length > 10);
  // The rows drawn are the first of them, in order.
  await eventually(async () => {
    const shown = await names();
    assert.ok(shown.length > 5);
    assert.deepEqual(shown, expected.slice(0, shown.length));
  });
  for (let i = 0; i < '批次 99'.length; i++) await page.keyboard.press('Backspace');
  await eventually(async () => assert.ok((await rows().count()) > 5));
  assert.deepEqual(app.pageErrors, []);
});
