// The report's PDF as Chromium prints it: the report of every item opened on
// the dashboard of the built page against the real core behind
// stowage-devserver, laid out, its pictures loaded, then page.pdf() timed.
// Prints the median time and the PDF's size, for bench/report_bench.sh to set
// beside the window's own PDF of the same data.
//
//   node bench/report-pdf.mjs DATA_DIR PASSWORD OUT_PDF [ROUNDS]
//   STOWAGE_BUILD=../build (default) names the build with the devserver.
import { spawn } from 'node:child_process';
import { stat } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
const BUILD = resolve(process.env.STOWAGE_BUILD || resolve(here, '../../build'));
const [dataDir, password, out, rounds = '3'] = process.argv.slice(2);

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
  page.setDefaultTimeout(600_000);
  await page.goto(url.trim());
  await page.getByPlaceholder('主密码', { exact: true }).click();
  await page.keyboard.type(password);
  await page.keyboard.press('Enter');
  await page.getByRole('heading', { name: '仪表盘' }).waitFor();
  await page.getByRole('button', { name: '生成报告' }).click();
  await page
    .getByRole('dialog')
    .getByRole('status')
    .filter({ hasText: /^共 \d+ 页$/ })
    .waitFor();
  // As the window's print does first: every picture loaded, not only those scrolled to.
  await page.evaluate(() =>
    Promise.all(
      [...document.querySelectorAll('.report-pages img')].map(
        (img) => ((img.loading = 'eager'), img.decode().catch(() => {})),
      ),
    ),
  );
  const times = [];
  for (let r = 0; r < Number(rounds); r++) {
    const started = performance.now();
    await page.pdf({ path: out, preferCSSPageSize: true, printBackground: true });
    times.push(performance.now() - started);
  }
  const median = [...times].sort((a, b) => a - b)[Math.floor(times.length / 2)];
  console.log(`${Math.round(median)} ${(await stat(out)).size}`);
} finally {
  await browser.close();
  server.kill('SIGTERM');
}
