import assert from 'node:assert/strict';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { appForTests, clearByKeys, createPassword, eventually, openPage, startApp, unlockByTyping } from './harness.mjs';

const app = appForTests({ password: 'pw-lamp-1987' });

const ITEMS = [
  { name: 'Sony WH-1000XM5', category: '电子产品', location: '书房', notes: '降噪耳机', purchase_price: 2299, purchase_date: '2024-03-01' },
  { name: '耳机收纳盒', category: '其他', location: '卧室', purchase_price: 35, purchase_date: '2025-01-10' },
  { name: '台灯', category: '家具', location: '书房', status: '闲置', purchase_date: '去年' },
  { name: 'ＩＫＥＡ 书架', category: '家具', location: '客厅', purchase_price: 499 },
  { name: '沙发', category: '家具', location: '客厅', purchase_date: '2023-06-18', purchase_price: 3999 },
  { name: '冰箱', category: '电子产品', location: '厨房', purchase_date: '2022-11-11' },
  { name: '阿胶', category: '其他', location: '厨房', notes: '送人的' },
];

const rows = () => app.page.getByRole('listitem');
const rowNames = () => rows().locator(':scope > div > div:first-child').allInnerTexts();
const search = () => app.page.getByPlaceholder('搜索物品...');
const sortList = () => app.page.getByRole('combobox', { name: '排序' });

async function namesAre(expected, why) {
  await eventually(async () => {
    if (expected.length === 0) await app.page.getByText('暂无物品').waitFor({ timeout: 100 });
    else assert.deepEqual(await rowNames(), expected, why);
  });
}

test('the items are there', async () => {
  for (const req of ITEMS) assert.ok((await app.invoke('create_item', { req })).ok);
  await openPage(app.page, '物品');
  await eventually(async () => assert.equal(await rows().count(), ITEMS.length));
});

test('a search typed key by key folds case and width, ands its words and reads pinyin', async () => {
  const { page } = app;
  // Name matches first, the others after; each group by category in pinyin order.
  const cases = [
    ['sony', ['Sony WH-1000XM5']],
    ['SONY', ['Sony WH-1000XM5']],
    ['ｓｏｎｙ', ['Sony WH-1000XM5']],
    ['ikea', ['ＩＫＥＡ 书架']],
    ['erji', ['耳机收纳盒', 'Sony WH-1000XM5']],
    ['ej', ['耳机收纳盒', 'Sony WH-1000XM5']],
    ['shufang', ['Sony WH-1000XM5', '台灯']],
    ['书房 耳机', ['Sony WH-1000XM5']],
    ['kt sf', ['沙发']],
    ['闲置', ['台灯']],
    ['rj', []],
  ];
  for (const [text, expected] of cases) {
    await search().click();
    await page.keyboard.type(text);
    await namesAre(expected, `search ${JSON.stringify(text)}`);
    await clearByKeys(page, search());
  }
  await namesAre(['Sony WH-1000XM5', '冰箱', '台灯', '沙发', 'ＩＫＥＡ 书架', '耳机收纳盒', '阿胶']);
});

test('the matched part of the name and of the details is marked', async () => {
  const { page } = app;
  await search().click();
  await page.keyboard.type('ej shuf');
  await namesAre(['Sony WH-1000XM5']);
  // 耳机 is only in the notes, which the row does not show; 书房 is its location.
  assert.deepEqual(await rows().first().locator('mark').allInnerTexts(), ['书房']);
  await clearByKeys(page, search());
  await page.keyboard.type('ShaFa');
  await namesAre(['沙发']);
  assert.deepEqual(await rows().first().locator('mark').allInnerTexts(), ['沙发']);
  await app.shot('items-search-marked');
  await clearByKeys(page, search());
  await eventually(async () => assert.equal(await page.locator('mark').count(), 0));
});

test('the list sorts by each field both ways, Chinese in pinyin order, missing values last', async () => {
  const { page } = app;
  const direction = (label) => page.getByRole('button', { name: label, exact: true });
  const cases = [
    // The zh collation puts Han characters, by pinyin, before Latin letters.
    ['name', '升序', ['阿胶', '冰箱', '耳机收纳盒', '沙发', '台灯', 'ＩＫＥＡ 书架', 'Sony WH-1000XM5']],
    ['name', '降序', ['Sony WH-1000XM5', 'ＩＫＥＡ 书架', '台灯', '沙发', '耳机收纳盒', '冰箱', '阿胶']],
    // Only real dates count: 台灯's "去年" goes last with those without one. Equal
    // keys keep the order the core listed them in (category, then name, by code point).
    ['purchase_date', '降序', ['耳机收纳盒', 'Sony WH-1000XM5', '沙发', '冰箱', '阿胶', '台灯', 'ＩＫＥＡ 书架']],
    ['purchase_date', '升序', ['冰箱', '沙发', 'Sony WH-1000XM5', '耳机收纳盒', '阿胶', '台灯', 'ＩＫＥＡ 书架']],
    ['purchase_price', '升序', ['耳机收纳盒', 'ＩＫＥＡ 书架', 'Sony WH-1000XM5', '沙发', '阿胶', '台灯', '冰箱']],
    ['purchase_price', '降序', ['沙发', 'Sony WH-1000XM5', 'ＩＫＥＡ 书架', '耳机收纳盒', '阿胶', '台灯', '冰箱']],
    ['location', '升序', ['阿胶', '冰箱', '沙发', 'ＩＫＥＡ 书架', '台灯', 'Sony WH-1000XM5', '耳机收纳盒']],
  ];
  for (const [field, way, expected] of cases) {
    await sortList().selectOption(field);
    // The button names the direction in force; a click turns it.
    if (!(await direction(way).isVisible())) await direction(way === '升序' ? '降序' : '升序').click();
    await namesAre(expected, `${field} ${way}`);
  }
  await app.shot('items-sorted');
});

test('the choice of order is remembered across a restart', async () => {
  const dataDir = await mkdtemp(join(tmpdir(), 'cubbyhold-sort-'));
  try {
    let run = await startApp({ dataDir });
    await createPassword(run.page, 'pw-lamp-1987');
    for (const req of ITEMS.slice(0, 3)) await run.invoke('create_item', { req });
    await openPage(run.page, '物品');
    await run.page.getByRole('combobox', { name: '排序' }).selectOption('purchase_date');
    await run.page.getByRole('button', { name: '升序', exact: true }).click();
    await run.page.getByRole('button', { name: '降序', exact: true }).waitFor();
    await run.answered();
    await run.close();

    run = await startApp({ dataDir });
    await unlockByTyping(run.page, 'pw-lamp-1987');
    await openPage(run.page, '物品');
    const names = () => run.page.getByRole('listitem').locator(':scope > div > div:first-child').allInnerTexts();
    await eventually(async () => assert.deepEqual(await names(), ['耳机收纳盒', 'Sony WH-1000XM5', '台灯']));
    assert.equal(await run.page.getByRole('combobox', { name: '排序' }).inputValue(), 'purchase_date');
    await run.page.getByRole('button', { name: '降序', exact: true }).waitFor();
    assert.deepEqual(run.pageErrors, []);
    await run.close();
  } finally {
    await rm(dataDir, { recursive: true, force: true });
  }
});
