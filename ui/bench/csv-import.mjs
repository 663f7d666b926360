// Importing a spreadsheet against importing the same items from the JSON
// export, each the way a person does it on the settings page of the built page
// in Chromium, against the real core behind stowage-devserver. Both files are
// the program's own exports of one seeded inventory, and each round imports
// them into an emptied one (the items added, the snapshot taken first). The
// CSV's time is the file's reading up to the mapping step plus the import
// from the click on its button; the time spent looking at the mapping is not
// counted. Rounds are interleaved, medians printed.
//
//   node bench/csv-import.mjs [ITEMS] [ROUNDS]     (ITEMS 100000, ROUNDS 5)
//   STOWAGE_BUILD=../build (default) names the build with the devserver and driver.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
const BUILD = resolve(process.env.STOWAGE_BUILD || resolve(here, '../../build'));
const ITEMS = Number(process.argv[2] || 100_000);
const ROUNDS = Number(process.argv[3] || 5);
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
  const context = await browser.newContext({ viewport: { width: 960, height: 680 }, acceptDownloads: true });
  const page = await context.newPage();
  page.setDefaultTimeout(300_000);
  await page.goto(url.trim());
  await page.getByPlaceholder('主密码', { exact: true }).click();
  await page.keyboard.type(PASSWORD);
  await page.keyboard.press('Enter');
  await page.getByRole('navigation').getByRole('button', { name: '设置' }).click();
  const invoke = (cmd, args = {}) => page.evaluate(([c, a]) => window.stowage.invoke(c, a), [cmd, args]);

  // Both files as the page saves them.
  const saved = async (button) => {
    const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: button }).click()]);
    return download.path();
  };
  const files = { json: await saved('导出数据'), csv: await saved('导出 CSV') };

  const summary = `导入完成：新增 ${ITEMS} 项，更新 0 项，未变 0 项`;
  const nav = (label) => page.getByRole('navigation').getByRole('button', { name: label });
  // An empty inventory, and the settings page drawn anew without the last result line.
  const empty = async () => {
    await invoke('wipe_all_data');
    await invoke('setup_master_password', { password: PASSWORD });
    await nav('仪表盘').click();
    await nav('设置').click();
    await page.getByRole('status').waitFor({ state: 'detached' });
  };
  const choose = async (button, path) => {
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByRole('button', { name: button }).click()]);
    const t0 = Date.now();
    await chooser.setFiles(path);
    return t0;
  };
  const waitFor = async (text) => {
    await page.waitForFunction((t) => document.querySelector('[role=status]')?.textContent === t, text, { polling: 'raf' });
    return Date.now();
  };

  const json = [];
  const csv = [];
  const csvRead = [];
  for (let round = 0; round < ROUNDS; round++) {
    await empty();
    const j0 = await choose('导入数据', files.json);
    json.push((await waitFor(summary)) - j0);
    if ((await invoke('get_dashboard')).item_count !== ITEMS) throw new Error('the JSON import did not add every item');

    await empty();
    const c0 = await choose('导入 CSV', files.csv);
    const dialog = page.getByRole('dialog', { name: '导入 CSV' });
    await dialog.waitFor();
    const read = Date.now() - c0;
    const button = dialog.getByRole('button', { name: `导入 ${ITEMS} 行` });
    await button.waitFor();
    const c1 = Date.now();
    await button.click();
    const imported = (await waitFor(summary)) - c1;
    csv.push(read + imported);
    csvRead.push(read);
    if ((await invoke('get_dashboard')).item_count !== ITEMS) throw new Error('the CSV import did not add every item');
  }

  const c = median(csv);
  const j = median(json);
  const ms = (x) => `${x.toFixed(0).padStart(7)} ms`;
  console.log(`import on the settings page in Chromium, ${ITEMS} items, median of ${ROUNDS} rounds`);
  console.log(`  导入 CSV: file -> mapping, click -> done ${ms(c)}   ratio to the JSON import ${(c / j).toFixed(2)} (target <= 1.5)`);
  console.log(`    of which file -> mapping shown       ${ms(median(csvRead))}   (decoding, separator, parsing, guesses, preview)`);
  console.log(`  导入数据 (JSON export): file -> done     ${ms(j)}`);
  console.log(`  rounds: csv ${csv.join(' ')}; json ${json.join(' ')}`);
} finally {
  await browser.close();
  server.kill('SIGTERM');
  await rm(dataDir, { recursive: true, force: true });
}
