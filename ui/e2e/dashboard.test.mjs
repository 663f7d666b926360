import assert from 'node:assert/strict';
import { test } from 'node:test';
import { answerCalls, appForTests, goTo } from './harness.mjs';

const app = appForTests({ password: 'pw-lamp-1987' });

/** The four cards as [label, value] and the two panels' rows, as the user reads them. */
async function readDashboard(page) {
  const heading = page.getByRole('heading', { name: '仪表盘' });
  await heading.waitFor();
  const view = heading.locator('..');
  const cards = await view.locator(':scope > div:nth-of-type(1) > div').allInnerTexts();
  const panels = await view.locator(':scope > div:nth-of-type(2) > section').allInnerTexts();
  return { cards: cards.map((c) => c.split('\n')), panels: panels.map((p) => p.split('\n')) };
}

test('an empty inventory shows zeros and no data in both lists', async () => {
  assert.deepEqual(await readDashboard(app.page), {
    cards: [
      ['物品总数', '0'],
      ['总价值', '¥0.00'],
      ['分类数', '0'],
      ['存放位置', '0'],
    ],
    panels: [
      ['分类统计', '暂无数据'],
      ['位置统计', '暂无数据'],
    ],
  });
});

test('figures come from the core, shown again only when the dashboard is created anew', async () => {
  const { page } = app;
  const seed = [
    { name: '硬盘', category: '电子产品', location: '书房', quantity: 2, purchase_price: 600.25 },
    { name: '耳机', category: '电子产品', location: '书房', purchase_price: 34 },
    { name: '锤子', category: '工具', location: '车库' },
    { name: '毛毯', category: '家具' },
  ];
  for (const req of seed) assert.ok('ok' in (await app.invoke('create_item', { req })));

  // Still the figures loaded when the view was created.
  assert.equal((await readDashboard(page)).cards[0][1], '0');

  await goTo(page, '物品');
  await goTo(page, '仪表盘');
  const stats = (await app.invoke('get_dashboard')).ok;
  assert.equal(stats.total_value, 1234.5);
  const shown = await readDashboard(page);
  assert.deepEqual(shown.cards, [
    ['物品总数', '4'],
    ['总价值', '¥1,234.50'],
    ['分类数', '3'],
    ['存放位置', '2'],
  ]);
  assert.deepEqual(shown.panels, [
    ['分类统计', ...stats.category_stats.flatMap((s) => [s.category, String(s.count)])],
    ['位置统计', ...stats.location_stats.flatMap((s) => [s.location, String(s.count)])],
  ]);
  assert.deepEqual(shown.panels[1], ['位置统计', '书房', '2', '车库', '1']);
  await app.shot('dashboard');
  assert.deepEqual(app.pageErrors, []);
});

test('big and missing figures stay readable and inside their cards down to 800 × 560', async () => {
  const { page } = app;
  await page.setViewportSize({ width: 800, height: 560 });
  const answer = (stats) => answerCalls(page, 'get_dashboard', { ok: stats });
  const big = {
    item_count: 123456789012345,
    total_value: 1e21,
    category_count: 9876543210,
    location_count: 1234567890123,
    category_stats: [{ category: '非常长的分类名称'.repeat(10), count: 123456789012345 }],
    location_stats: [],
    current_value_total: null,
  };
  const cases = [
    [big, ['123456789012345', '¥1,000,000,000,000,000,000,000.00', '9876543210', '1234567890123']],
    [{ ...big, total_value: null }, ['123456789012345', '—', '9876543210', '1234567890123']],
    // biome-ignore lint/correctness/noPrecisionLoss: the literal the core's JSON would hold, rounded as the page's parser rounds it
    [{ ...big, total_value: 999999999999999999999999 }, ['123456789012345', '¥999,999,999,999,999,983,222,784.00', '9876543210', '1234567890123']],
    // A fifth card, the current values' total, beside the total value.
    [
      { ...big, current_value_total: 1e21 },
      ['123456789012345', '¥1,000,000,000,000,000,000,000.00', '¥1,000,000,000,000,000,000,000.00', '9876543210', '1234567890123'],
    ],
  ];
  for (const [stats, values] of cases) {
    await answer(stats);
    await goTo(page, '物品');
    await goTo(page, '仪表盘');
    const shown = await readDashboard(page);
    assert.deepEqual(shown.cards.map((c) => c.slice(1).join('')), values);
    const overflows = await page.evaluate(() => {
      const view = document.querySelector('main > div');
      const boxes = [...view.querySelectorAll(':scope > div:nth-of-type(1) > div, section')];
      return boxes.flatMap((box) =>
        [...box.querySelectorAll('*')]
          .filter((el) => el.getBoundingClientRect().right > box.getBoundingClientRect().right - 16 + 0.5)
          .map((el) => el.textContent),
      );
    });
    assert.deepEqual(overflows, [], 'nothing runs past the padding of its card or panel');
    const cut = await page.evaluate(() =>
      [...document.querySelectorAll('main > div > div:nth-of-type(1) > div > div:last-child')]
        .filter((figure) => figure.scrollWidth > figure.clientWidth)
        .map((figure) => figure.textContent),
    );
    assert.deepEqual(cut, [], 'every figure shows whole, smaller where it must');
    await page.unrouteAll({ behavior: 'wait' });
  }
  await app.shot('dashboard-big-figures');
  assert.deepEqual(app.pageErrors, []);
});

test('money has thousands separators and stays on one line; 已处理 items are counted apart; long lists show ten and 更多', async () => {
  const { page } = app;
  await page.setViewportSize({ width: 960, height: 680 });
  const locations = Array.from({ length: 12 }, (_, i) => ({ location: `柜子 ${i + 1}`, count: 12 - i }));
  await answerCalls(page, 'get_dashboard', {
    ok: {
      item_count: 49,
      total_value: 16350758.68,
      category_count: 2,
      location_count: 12,
      category_stats: [{ category: '电子产品', count: 40 }, { category: '其他', count: 9 }],
      location_stats: locations,
      disposed_count: 3,
    },
  });
  await goTo(page, '物品');
  await goTo(page, '仪表盘');
  const shown = await readDashboard(page);
  assert.deepEqual(shown.cards[1], ['总价值', '¥16,350,758.68']);
  const figure = page.getByText('¥16,350,758.68', { exact: true });
  const lines = await figure.evaluate((el) => Math.round(el.getBoundingClientRect().height / parseFloat(getComputedStyle(el).lineHeight)));
  assert.equal(lines, 1, 'the figure is not broken over lines');
  await page.getByText('另有 3 件已处理的物品，未计入以上数字').waitFor();
  // The value card's icon names no currency.
  assert.equal(await page.locator('main svg.lucide-dollar-sign').count(), 0);

  const places = page.locator('section').filter({ hasText: '位置统计' });
  assert.equal(await places.locator(':scope > div').count(), 10);
  await places.getByRole('button', { name: '更多（另有 2 项）' }).click();
  assert.equal(await places.locator(':scope > div').count(), 12);
  await places.getByRole('button', { name: '收起' }).click();
  assert.equal(await places.locator(':scope > div').count(), 10);
  await app.shot('dashboard-top-ten');
  await page.unrouteAll({ behavior: 'wait' });

  // From the core: an item marked 已处理 adds nothing to the figures.
  await app.invoke('create_item', { req: { name: '旧电视', status: '已处理', purchase_price: 3000, location: '车库 ' } });
  await goTo(page, '物品');
  await goTo(page, '仪表盘');
  const own = await readDashboard(page);
  assert.deepEqual(own.cards.slice(0, 2), [['物品总数', '4'], ['总价值', '¥1,234.50']]);
  await page.getByText('另有 1 件已处理的物品，未计入以上数字').waitFor();
  assert.deepEqual(app.pageErrors, []);
});
