// The items page as a desktop program: the heading and filters stay while the
// rows scroll, Home and End, Ctrl+F, Ctrl+N and Escape; the editor at 800 × 560;
// rows of a readable width; the window's title and the desktop's fonts.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { answerGetItems, manyItems } from './fixtures.mjs';
import { appForTests, eventually, goTo } from './harness.mjs';

const app = appForTests({ password: 'pw-lamp-1987', open: '物品', beforeLoad: (page) => answerGetItems(page, manyItems(300)) });

const scroller = () => app.page.locator('main > div').first();
const focusedRowTop = () =>
  app.page.evaluate(() => {
    const row = document.activeElement?.closest('[role="listitem"]');
    const tops = [...document.querySelectorAll('[role="listitem"]')].map((r) => r.offsetTop);
    return row ? { top: row.offsetTop, first: Math.min(...tops), last: Math.max(...tops) } : null;
  });

test('the title names the page; the text is in the desktop’s face', async () => {
  const { page } = app;
  assert.equal(await page.title(), '物品 — Cubbyhold');
  await goTo(page, '设置');
  assert.equal(await page.title(), '设置 — Cubbyhold');
  await goTo(page, '物品');
  await page.getByRole('heading', { name: '物品清单' }).waitFor();
  const family = await page.evaluate(() => getComputedStyle(document.body).fontFamily);
  assert.match(family, /^system-ui, "Noto Sans CJK SC"/);
});

test('the heading and the filters stay while the rows scroll; Home and End go to the first and last row', async () => {
  const { page } = app;
  await page.getByRole('listitem').first().waitFor();
  const heading = page.getByRole('heading', { name: '物品清单' });
  const search = page.getByPlaceholder('搜索物品...');
  const before = [(await heading.boundingBox()).y, (await search.boundingBox()).y];
  await heading.click();
  await page.keyboard.press('End');
  // The rows at the end are drawn a frame after the scroll; the focus follows them.
  await eventually(async () => {
    const end = await focusedRowTop();
    assert.ok(end && end.top === end.last, 'the focus is on the last row');
  });
  assert.ok(await scroller().evaluate((el) => el.scrollTop + el.clientHeight >= el.scrollHeight - 1), 'scrolled to the end');
  assert.deepEqual([(await heading.boundingBox()).y, (await search.boundingBox()).y], before, 'they stay in place');
  await app.shot('items-scrolled-to-end');
  await page.keyboard.press('Home');
  await eventually(async () => {
    const home = await focusedRowTop();
    assert.ok(home && home.top === home.first && home.top === 0, 'the focus is on the first row');
  });
  assert.equal(await scroller().evaluate((el) => el.scrollTop), 0);
});

test('Ctrl+F goes to the search and Escape there clears it; Ctrl+N opens a new item', async () => {
  const { page } = app;
  await page.getByRole('heading', { name: '物品清单' }).click();
  await page.keyboard.press('Control+f');
  assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('placeholder')), '搜索物品...');
  await page.keyboard.type('物品 00001');
  await page.getByRole('listitem').filter({ hasText: '物品 00001' }).waitFor();
  await page.keyboard.press('Escape');
  assert.equal(await page.getByPlaceholder('搜索物品...').inputValue(), '');
  await page.keyboard.press('Control+n');
  await page.getByRole('dialog', { name: '添加物品' }).waitFor();
  await page.keyboard.press('Escape');
  await page.getByRole('dialog').waitFor({ state: 'detached' });
});

test('at 800 × 560 the editor’s buttons stay in sight; on a wide window rows keep a readable width', async () => {
  const { page } = app;
  await page.setViewportSize({ width: 800, height: 560 });
  await page.getByRole('button', { name: '添加物品' }).click();
  const save = page.getByRole('dialog').getByRole('button', { name: '保存' });
  const box = await save.boundingBox();
  assert.ok(box.y >= 0 && box.y + box.height <= 560, `保存 at ${box.y}–${box.y + box.height}`);
  // The fields scroll between the title and the buttons.
  await page.getByRole('dialog').getByPlaceholder('备注').click();
  assert.deepEqual(await save.boundingBox(), box);
  await app.shot('editor-800x560');
  await page.keyboard.press('Escape');
  await page.getByRole('dialog').waitFor({ state: 'detached' });

  await page.setViewportSize({ width: 1920, height: 1080 });
  const row = await page.getByRole('listitem').first().boundingBox();
  assert.ok(row.width <= 1200, `a row is ${row.width} px wide`);
  await page.setViewportSize({ width: 960, height: 680 });
  assert.deepEqual(app.pageErrors, []);
});
