// What photos cost the items page: 10,000 items each with a main photo against the
// same 10,000 without, in the same run. Figures: click "物品" to the first rows
// painted, and to the rows' photos drawn as well; the browser's memory (PSS of all
// its processes) after scrolling the list from top to bottom. The built page is
// served as is with an in-memory bridge, and each photo's thumbnail from memory at
// once, so that only the page's own work is measured. Prints medians and ratios.
//
//   STOWAGE_UI_DIST=build/ui/dist node bench/photo-rows.mjs [ITEMS] [ROUNDS]
import { readFile, readdir } from 'node:fs/promises';
import { createServer } from 'node:http';
import { dirname, extname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { png } from '../e2e/pictures.mjs';
import { manyItems } from '../e2e/fixtures.mjs';
import { watchFirstRows } from './first-rows.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const DIST = process.env.STOWAGE_UI_DIST || resolve(here, '../../build/ui/dist');
const COUNT = Number(process.argv[2] ?? 10_000);
const ROUNDS = Number(process.argv[3] ?? 7);
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml' };
// About what the core sends for a row: an 80 px square.
const THUMB = png(80, 80, [200, 120, 40]);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const server = createServer(async (req, res) => {
  const path = new URL(req.url, 'http://x').pathname;
  if (/^\/files\/[^/]+\/thumb$/.test(path)) {
    setTimeout(
      () => res.writeHead(200, { 'Content-Type': 'image/png', 'Cache-Control': 'no-store' }).end(THUMB),
      Number(process.env.DELAY ?? 0),
    );
    return;
  }
  try {
    const file = join(DIST, path === '/' ? 'index.html' : path);
    res
      .writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' })
      .end(await readFile(file));
  } catch {
    res.writeHead(404).end();
  }
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const url = `http://127.0.0.1:${server.address().port}/`;

// The bridge answers from memory; get_main_photos names a photo for every item, or none.
function fakeBridge([items, photos]) {
  const answers = {
    check_has_master_password: true,
    unlock: null,
    get_settings: { auto_lock_minutes: 5, default_category: '其他', currency_symbol: '¥' },
    check_database: { read_only: null, damage: null, newest_backup: null },
    get_page_state: {},
    get_dashboard: {
      item_count: 0,
      total_value: 0,
      category_count: 0,
      location_count: 0,
      category_stats: [],
      location_stats: [],
    },
    get_main_photos: photos,
  };
  window.stowage = {
    invoke(cmd) {
      if (cmd !== 'get_items') return Promise.resolve(structuredClone(answers[cmd] ?? null));
      window.__clickedAt ??= performance.now();
      return Promise.resolve(structuredClone(items));
    },
  };
}

// Settles with the time every row picture on screen has been drawn (at once when none are expected).
function watchPictures(expected) {
  window.__pictures = new Promise((done) => {
    const check = () => {
      const rows = document.querySelectorAll('[role=listitem]');
      const pictures = [...document.querySelectorAll('[role=listitem] img')];
      const there = rows.length > 0 && (!expected || pictures.length > 0);
      if (there && pictures.every((img) => img.complete)) requestAnimationFrame(() => done(performance.now()));
      else requestAnimationFrame(check);
    };
    check();
  });
}

// Every process under this one: the browser and its helpers.
async function descendants(root) {
  const parents = new Map();
  for (const name of await readdir('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      // The parent is the fourth field, after the command in parentheses (which may hold spaces).
      const stat = await readFile(`/proc/${name}/stat`, 'utf8');
      parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // Gone meanwhile.
    }
  }
  const found = [];
  const visit = (pid) => {
    for (const [child, parent] of parents) if (parent === pid) found.push(child), visit(child);
  };
  visit(root);
  return found;
}
async function pssKib() {
  let total = 0;
  for (const pid of await descendants(process.pid)) {
    try {
      total += Number(/^Pss:\s+(\d+)/m.exec(await readFile(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
    } catch {
      // Gone meanwhile.
    }
  }
  return total;
}

async function launch() {
  return chromium.launch({
    executablePath: process.env.STOWAGE_CHROMIUM || '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--no-first-run'],
  });
}

async function openPage(browser, withPhotos) {
  const items = manyItems(COUNT);
  const photos = withPhotos ? Object.fromEntries(items.map((item, i) => [item.id, `file-${i}`])) : {};
  const page = await browser.newPage({ viewport: { width: 960, height: 680 } });
  await page.addInitScript(fakeBridge, [items, photos]);
  await page.goto(url);
  await page.getByPlaceholder('主密码', { exact: true }).fill('x');
  await page.getByPlaceholder('主密码', { exact: true }).press('Enter');
  await page.getByRole('heading', { name: '仪表盘' }).waitFor();
  return page;
}

/** One round of click "物品" → rows painted, and → their photos drawn, in ms. */
async function clickRound(page, withPhotos) {
  const nav = (label) => page.getByRole('navigation').getByRole('button', { name: label }).click();
  await nav('仪表盘');
  await page.getByRole('heading', { name: '仪表盘' }).waitFor();
  await page.evaluate(watchFirstRows);
  const t0 = await page.evaluate(() => performance.now());
  await nav('物品');
  await page.evaluate(watchPictures, withPhotos);
  const [rows, drawn] = await page.evaluate(async () => [await window.__firstRows, await window.__pictures]);
  return { rows: rows - t0, pictures: drawn - t0 };
}

// A fresh browser each time, so that one list's memory does not count in the other's.
async function scrolledPss(withPhotos) {
  const browser = await launch();
  try {
    const page = await openPage(browser, withPhotos);
    await page.getByRole('navigation').getByRole('button', { name: '物品' }).click();
    await page.locator('[role=listitem]').first().waitFor();
    await page.evaluate(async () => {
      const scroller = document.querySelector('[role=list]').offsetParent;
      const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r)));
      while (scroller.scrollTop + scroller.clientHeight < scroller.scrollHeight - 1) {
        scroller.scrollTop += scroller.clientHeight;
        await frame();
      }
      await frame();
    });
    await page.waitForTimeout(1000);
    return await pssKib();
  } finally {
    await browser.close();
  }
}

try {
  const browser = await launch();
  // Rounds interleaved, so that a slower moment of the machine falls on both.
  const rounds = { plain: [], photographed: [] };
  try {
    const plainPage = await openPage(browser, false);
    const photoPage = await openPage(browser, true);
    for (let round = 0; round < ROUNDS; round++) {
      rounds.plain.push(await clickRound(plainPage, false));
      rounds.photographed.push(await clickRound(photoPage, true));
    }
  } finally {
    await browser.close();
  }
  const medians = (list) => ({ rows: median(list.map((r) => r.rows)), pictures: median(list.map((r) => r.pictures)) });
  const plain = medians(rounds.plain);
  const photographed = medians(rounds.photographed);
  const line = (label, a, b, unit) =>
    console.log(
      `${label.padEnd(34)} without ${a.toFixed(1).padStart(8)} ${unit}   with ${b.toFixed(1).padStart(8)} ${unit}   ratio ${(b / a).toFixed(2)}`,
    );
  console.log(`${COUNT} items, ${ROUNDS} rounds, medians; "with": every item has a main photo`);
  line('click 物品 → rows painted', plain.rows, photographed.rows, 'ms');
  line('click 物品 → rows and photos drawn', plain.pictures, photographed.pictures, 'ms');
  const pss = [[], []];
  for (let round = 0; round < 3; round++) {
    pss[0].push(await scrolledPss(false));
    pss[1].push(await scrolledPss(true));
  }
  line('PSS after scrolling to the end', median(pss[0]) / 1024, median(pss[1]) / 1024, 'MiB');
} finally {
  server.close();
}
