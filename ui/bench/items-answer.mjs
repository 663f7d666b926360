// The items page at a large inventory, timed inside the page: from the click
// on "物品" to the first rows painted, against JSON.parse of the same answer
// text in the same page. The page is the built one served by stowage-devserver
// over a seeded data folder, so the click pays for the core's get_items, the
// transport and the page's own parse and drawing. The click is split at the
// answer's first and last byte and at the moment the bridge has read it into a
// value, so that what the page itself does is printed apart from the transport.
// Rounds are interleaved (one click, one parse), medians printed.
//
//   node bench/items-answer.mjs [ITEMS] [ROUNDS]     (ITEMS 100000, ROUNDS 7)
//   STOWAGE_BUILD=../build (default) names the build with the devserver and driver.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { watchFirstRows } from './first-rows.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const BUILD = resolve(process.env.STOWAGE_BUILD || resolve(here, '../../build'));
const ITEMS = Number(process.argv[2] || 100_000);
const ROUNDS = Number(process.argv[3] || 7);
const PASSWORD = 'benchpass';

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const dataDir = await mkdtemp(join(tmpdir(), 'cubbyhold-bench-'));
execFileSync(resolve(here, '../../bench/seed_items.sh'), [
  join(BUILD, 'src/tools/driver/stowage-driver'),
  dataDir,
  String(ITEMS),
  PASSWORD,
]);
const server = spawn(join(BUILD, 'src/tools/devserver/stowage-devserver'), ['--data-dir', dataDir, '--port', '0'], {
  stdio: ['ignore', 'pipe', 'inherit'],
});
const url = await new Promise((done) => createInterface({ input: server.stdout }).once('line', done));
server.stdout.resume();

const browser = await chromium.launch({
  executablePath: process.env.STOWAGE_CHROMIUM || '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--no-first-run'],
});
try {
  const page = await browser.newPage({ viewport: { width: 960, height: 680 } });
  page.setDefaultTimeout(120_000);
  // The devserver's bridge reads each answer with response.json(), which turns
  // the body into text and parses it on the page's thread after the last byte
  // has arrived. Note when the largest answer's json() settles, so that this
  // transport step is not counted as the page's own work.
  await page.addInitScript(() => {
    const json = Response.prototype.json;
    window.__answers = [];
    Response.prototype.json = async function () {
      const value = await json.call(this);
      window.__answers.push({ readAt: performance.now(), rows: Array.isArray(value?.ok) ? value.ok.length : 0 });
      return value;
    };
  });
  await page.goto(url.trim());
  const field = page.getByPlaceholder('主密码', { exact: true });
  await field.click();
  await page.keyboard.type(PASSWORD);
  await page.keyboard.press('Enter');
  const nav = (label) => page.getByRole('navigation').getByRole('button', { name: label });
  await nav('物品').waitFor();

  const click = [];
  const firstByte = [];
  const transfer = [];
  const read = [];
  const drawn = [];
  const parse = [];
  let answerBytes = 0;
  for (let round = 0; round < ROUNDS; round++) {
    await nav('仪表盘').click();
    await page.locator('[role=listitem]').first().waitFor({ state: 'detached' });
    await page.evaluate(() => {
      performance.clearResourceTimings();
      window.__answers = [];
      window.__clickedAt = null;
      addEventListener('click', () => (window.__clickedAt ??= performance.now()), { capture: true, once: true });
    });
    await page.evaluate(watchFirstRows);
    await nav('物品').click();
    const t = await page.evaluate(async () => {
      const painted = await window.__firstRows;
      // get_items' answer is by far the largest of the calls the click makes.
      const call = performance
        .getEntriesByType('resource')
        .filter((e) => e.name.endsWith('/__stowage/invoke'))
        .reduce((a, b) => (b.encodedBodySize > a.encodedBodySize ? b : a));
      const read = window.__answers.reduce((a, b) => (b.rows > a.rows ? b : a));
      return {
        read: read.readAt - window.__clickedAt,
        click: painted - window.__clickedAt,
        firstByte: call.responseStart - window.__clickedAt,
        answered: call.responseEnd - window.__clickedAt,
      };
    });
    click.push(t.click);
    firstByte.push(t.firstByte);
    transfer.push(t.answered - t.firstByte);
    read.push(t.read - t.answered);
    drawn.push(t.click - t.read);

    const p = await page.evaluate(async () => {
      const response = await fetch('/__stowage/invoke', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ cmd: 'get_items', args: {} }),
      });
      const text = await response.text();
      const t0 = performance.now();
      const value = JSON.parse(text);
      const ms = performance.now() - t0;
      return { ms, bytes: new TextEncoder().encode(text).length, rows: value.ok.length };
    });
    if (p.rows !== ITEMS) throw new Error(`the answer held ${p.rows} items, not ${ITEMS}`);
    parse.push(p.ms);
    answerBytes = p.bytes;
  }

  const c = median(click);
  const d = median(drawn);
  const j = median(parse);
  const ms = (x) => `${x.toFixed(1).padStart(8)} ms`;
  console.log(`items page in Chromium, ${ITEMS} items, answer ${(answerBytes / 2 ** 20).toFixed(1)} MiB, median of ${ROUNDS} rounds`);
  console.log(`  click 物品 -> rows painted           ${ms(c)}   ratio to JSON.parse ${(c / j).toFixed(2)} (target <= 3)`);
  console.log(`    of which click -> first byte      ${ms(median(firstByte))}   (the core's get_items and the reply's making)`);
  console.log(`    of which first -> last byte       ${ms(median(transfer))}   (the transfer into the page)`);
  console.log(`    of which last byte -> answer read ${ms(median(read))}   (the bridge's response.json(): body to text, parse)`);
  console.log(`    of which answer read -> rows      ${ms(d)}   ratio to JSON.parse ${(d / j).toFixed(2)} (the page's own work)`);
  console.log(`  JSON.parse of the same answer text  ${ms(j)}`);
  console.log(`  rounds: click ${click.map((x) => x.toFixed(0)).join(' ')}; parse ${parse.map((x) => x.toFixed(0)).join(' ')}`);
} finally {
  await browser.close();
  server.kill('SIGTERM');
  await rm(dataDir, { recursive: true, force: true });
}
