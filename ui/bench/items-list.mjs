// How the items page scales with the inventory: the time from get_items'
// answer to the first rows painted, from a search keystroke (plain text, and
// pinyin initials) and from a change of sort to the next frame, for 10,000
// items against 50 items in the same browser. The built page
// is served as is, with an in-memory bridge, so that only the page's own work
// is timed (not the transport). Prints medians and ratios (1.0: size costs nothing).
//
//   STOWAGE_UI_DIST=build/ui/dist node bench/items-list.mjs
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { dirname, extname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { manyItems } from '../e2e/fixtures.mjs';
import { watchFirstRows } from './first-rows.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const DIST = process.env.STOWAGE_UI_DIST || resolve(here, '../../build/ui/dist');
const ROUNDS = 7;
const KEYS = '物品 0012';
// 物品 0012 by its initials: the pinyin path of the search.
const PINYIN_KEYS = 'wp 0012';
const SORTS = ['name', 'purchase_price', 'updated_at', 'category'];
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml' };

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const server = createServer(async (req, res) => {
  const path = new URL(req.url, 'http://x').pathname;
  const file = join(DIST, path === '/' ? 'index.html' : path);
  try {
    const body = await readFile(file);
    res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' }).end(body);
  } catch {
    res.writeHead(404).end();
  }
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const url = `http://127.0.0.1:${server.address().port}/`;

// The bridge answers from memory and notes when it answers get_items.
function fakeBridge(items) {
  const answers = {
    check_has_master_password: true,
    unlock: null,
    get_settings: { auto_lock_minutes: 5, default_category: '其他', currency_symbol: '¥' },
    check_database: { read_only: null, damage: null, newest_backup: null },
    get_page_state: {},
    get_dashboard: { item_count: 0, total_value: 0, category_count: 0, location_count: 0, category_stats: [], location_stats: [] },
  };
  window.stowage = {
    invoke(cmd) {
      if (cmd !== 'get_items') return Promise.resolve(answers[cmd] ?? null);
      const copy = structuredClone(items);
      window.__answeredAt = performance.now();
      return Promise.resolve(copy);
    },
  };
}

// Types `keys` into the search field one key at a time, each to the next frame,
// then takes them back out; the mean time per key typed.
async function typeKeys(keys) {
  const input = document.querySelector('input[placeholder="搜索物品..."]');
  const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r)));
  let total = 0;
  for (let i = 1; i <= keys.length; i++) {
    const t0 = performance.now();
    input.value = keys.slice(0, i);
    input.dispatchEvent(new Event('input', { bubbles: true }));
    await frame();
    total += performance.now() - t0;
  }
  input.value = '';
  input.dispatchEvent(new Event('input', { bubbles: true }));
  await frame();
  return total / keys.length;
}

async function measure(browser, count) {
  const page = await browser.newPage({ viewport: { width: 960, height: 680 } });
  await page.addInitScript(fakeBridge, manyItems(count));
  await page.goto(url);
  await page.getByPlaceholder('主密码', { exact: true }).fill('x');
  await page.getByPlaceholder('主密码', { exact: true }).press('Enter');
  const nav = (label) => page.getByRole('navigation').getByRole('button', { name: label }).click();
  const firstPaint = [];
  const keystroke = [];
  const pinyinKeystroke = [];
  const sortChange = [];
  for (let round = 0; round < ROUNDS; round++) {
    await nav('仪表盘');
    await page.evaluate(watchFirstRows);
    await nav('物品');
    firstPaint.push(await page.evaluate(async () => (await window.__firstRows) - window.__answeredAt));
    await page.waitForFunction(() => document.querySelector('[role="listitem"]'));
    // The search keys are made in slices after the list arrives; typing starts once they are done.
    await page.waitForTimeout(count > 1000 ? 1500 : 100);
    keystroke.push(await page.evaluate(typeKeys, KEYS));
    pinyinKeystroke.push(await page.evaluate(typeKeys, PINYIN_KEYS));
    sortChange.push(
      await page.evaluate(async (fields) => {
        const list = document.querySelector('select[aria-label="排序"]');
        const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r)));
        let total = 0;
        for (const field of fields) {
          const t0 = performance.now();
          list.value = field;
          list.dispatchEvent(new Event('change', { bubbles: true }));
          await frame();
          total += performance.now() - t0;
        }
        return total / fields.length;
      }, SORTS),
    );
  }
  await page.close();
  return {
    firstPaint: median(firstPaint),
    keystroke: median(keystroke),
    pinyinKeystroke: median(pinyinKeystroke),
    sortChange: median(sortChange),
  };
}

const browser = await chromium.launch({
  executablePath: process.env.STOWAGE_CHROMIUM || '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--no-first-run'],
});
try {
  const base = await measure(browser, 50);
  const large = await measure(browser, 10_000);
  for (const [label, key] of [
    ['first rows after get_items', 'firstPaint'],
    ['search keystroke to frame', 'keystroke'],
    ['pinyin keystroke to frame', 'pinyinKeystroke'],
    ['change of sort to frame', 'sortChange'],
  ]) {
    console.log(
      `${label.padEnd(28)} 50 items ${base[key].toFixed(1).padStart(7)} ms   ` +
        `10000 items ${large[key].toFixed(1).padStart(7)} ms   ratio ${(large[key] / base[key]).toFixed(2)}`,
    );
  }
} finally {
  await browser.close();
  server.close();
}
