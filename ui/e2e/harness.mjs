// Starts one devserver on a fresh data directory and one headless Chromium on
// its page, and gives the test files a few helpers to act as a user would.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
const DEVSERVER =
  process.env.STOWAGE_DEVSERVER || resolve(here, '../../build/src/tools/devserver/stowage-devserver');
const CHROMIUM = process.env.STOWAGE_CHROMIUM || '/usr/bin/chromium';
// Screenshots of every screen, kept as test artefacts (never committed).
const ARTIFACTS = process.env.STOWAGE_ARTIFACTS
  ? join(process.env.STOWAGE_ARTIFACTS, 'ui-e2e')
  : process.env.STOWAGE_E2E_ARTIFACTS || resolve(here, '../../build/tests/e2e/artifacts');

function firstLine(stream, timeoutMs) {
  return new Promise((resolveLine, reject) => {
    const lines = createInterface({ input: stream });
    const timer = setTimeout(() => reject(new Error('devserver printed no URL')), timeoutMs);
    const closed = () => reject(new Error('devserver closed its output without a URL'));
    lines.once('close', closed);
    lines.once('line', (line) => {
      clearTimeout(timer);
      resolveLine(line.trim());
      lines.off('close', closed);
      lines.close();
      // Keep draining whatever else it prints so it never blocks on a full pipe.
      stream.resume();
    });
  });
}

/**
 * `dataDir` is a folder the test made and removes itself (a fresh one otherwise, removed on
 * close); `wrap` turns the devserver's command line into the one to run, for a server that
 * must see its folder otherwise than the test does.
 * @param {{ colorScheme?: 'light' | 'dark', beforeLoad?: (page: import('playwright-core').Page) => Promise<void>,
 *   dataDir?: string, wrap?: (command: string[]) => string[] }} options
 */
export async function startApp({ colorScheme = 'light', beforeLoad, dataDir: given, wrap = (c) => c } = {}) {
  const dataDir = given ?? (await mkdtemp(join(tmpdir(), 'cubbyhold-e2e-')));
  const removeDataDir = () => (given ? undefined : rm(dataDir, { recursive: true, force: true }));
  const [command, ...args] = wrap([DEVSERVER, '--data-dir', dataDir, '--port', '0']);
  const server = spawn(command, args, { stdio: ['ignore', 'pipe', 'inherit'] });
  const exited = new Promise((r) => server.once('exit', r));
  let browser;
  try {
    const url = await firstLine(server.stdout, 10_000);
    browser = await chromium.launch({
      executablePath: CHROMIUM,
      args: [
        '--headless',
        '--no-sandbox',
        '--disable-gpu',
        '--disable-background-networking',
        '--disable-component-update',
        '--no-first-run',
        '--disable-sync',
      ],
    });
    const context = await browser.newContext({
      viewport: { width: 960, height: 680 },
      // The household the program is written for: dates read year, month, day.
      locale: 'zh-CN',
      colorScheme,
      acceptDownloads: true,
    });
    const page = await context.newPage();
    // Everything here answers within milliseconds; a long wait only hides the failing step.
    page.setDefaultTimeout(10_000);
    const pageErrors = [];
    page.on('pageerror', (e) => pageErrors.push(e));
    page.on('console', (m) => m.type() === 'error' && pageErrors.push(new Error(m.text())));

    /** Every command the page sent, as {cmd, args}, in order. */
    const calls = [];
    page.on('request', (r) => {
      if (new URL(r.url()).pathname === '/__stowage/invoke') calls.push(JSON.parse(r.postData() ?? 'null'));
    });
    if (beforeLoad) await beforeLoad(page);
    await page.goto(url);

    /** Calls the real core through the page's bridge, as the test's own hand. */
    const invoke = (cmd, args = {}) =>
      page.evaluate(
        async ([c, a]) => {
          try {
            return { ok: await window.stowage.invoke(c, a) };
          } catch (e) {
            return { error: String(e) };
          }
        },
        [cmd, args],
      );

    return {
      page,
      calls,
      pageErrors,
      dataDir,
      invoke,
      /**
       * Resolves once every call the page sent before it is answered and the page has acted on
       * the answer: the bridge answers in call order, and the page's handling of an answer
       * runs before the next answer arrives. Its state has changed by then; the screen may
       * follow a frame later, so what shows is still waited for.
       */
      answered: () => invoke('is_unlocked'),
      async shot(name) {
        await mkdir(ARTIFACTS, { recursive: true });
        await page.screenshot({ path: join(ARTIFACTS, `${name}.png`) });
      },
      async close() {
        await browser?.close();
        server.kill('SIGTERM');
        await exited;
        await removeDataDir();
      },
    };
  } catch (e) {
    await browser?.close();
    server.kill('SIGTERM');
    await removeDataDir();
    throw e;
  }
}

/** Retries an assertion until it holds or the time is up, then throws its last failure. */
export async function eventually(check, timeoutMs = 5000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    try {
      return await check();
    } catch (e) {
      if (Date.now() > end) throw e;
      await new Promise((r) => setTimeout(r, 50));
    }
  }
}

export const callsOf = (calls, cmd) => calls.filter((c) => c.cmd === cmd);

/** The toast's text, or '' when none shows. One read: the toast can go between a count and a read. */
export async function toastText(page) {
  return (await page.getByRole('alert').allInnerTexts()).join('\n');
}

export async function expectToast(page, text) {
  await eventually(async () => assert.equal(await toastText(page), text));
}

/** The first start: wait for the setup form and create the master password. */
export async function createPassword(page, password) {
  await page.getByText('设置主密码以保护数据').waitFor();
  await page.getByPlaceholder('主密码', { exact: true }).click();
  await page.keyboard.type(password);
  await page.getByPlaceholder('确认密码').click();
  await page.keyboard.type(password);
  await page.getByRole('button', { name: '创建密码' }).click();
  await page.getByRole('heading', { name: '仪表盘' }).waitFor();
}

export async function goTo(page, label) {
  await page.getByRole('navigation').getByRole('button', { name: label, exact: true }).click();
}

export const css = (locator, property) =>
  locator.evaluate((el, p) => getComputedStyle(el).getPropertyValue(p), property);

/** Each page's heading, by its label in the navigation. */
const HEADINGS = { 仪表盘: '仪表盘', 物品: '物品清单', 设置: '设置' };

/** Goes to a page and waits until its heading shows. */
export async function openPage(page, label) {
  await goTo(page, label);
  await page.getByRole('heading', { name: HEADINGS[label] }).waitFor();
}

/**
 * One app for the test file: started before its tests and closed after them.
 * With `password` the master password is created first, and with `open` that page
 * then shows. The object returned is filled in once the app has started. A file's
 * top-level hooks do not wait for one another, so further set-up goes into
 * `beforeLoad` rather than a hook of its own.
 * @param {Parameters<typeof startApp>[0] & { password?: string, open?: keyof typeof HEADINGS }} options
 */
export function appForTests({ password, open, ...options } = {}) {
  const app = {};
  before(async () => {
    Object.assign(app, await startApp(options));
    if (password !== undefined) await createPassword(app.page, password);
    if (open) await openPage(app.page, open);
  });
  after(() => app.close?.());
  return app;
}

/** Holds the page's calls of `cmd` back until the returned function is called. */
export async function holdCalls(page, cmd) {
  let release;
  const held = new Promise((r) => (release = r));
  await page.route('**/__stowage/invoke', async (route) => {
    if (JSON.parse(route.request().postData()).cmd === cmd) await held;
    await route.continue();
  });
  return async () => {
    release();
    await page.unrouteAll({ behavior: 'wait' });
  };
}

/** Answers the page's calls of `cmd` with `reply` ({ ok } or { error }); every other command goes to the real core. */
export async function answerCalls(page, cmd, reply) {
  const body = JSON.stringify(reply);
  await page.route('**/__stowage/invoke', async (route) => {
    if (JSON.parse(route.request().postData()).cmd !== cmd) return route.continue();
    await route.fulfill({ status: 200, contentType: 'application/json', body });
  });
}

/** Stops the page's installed clock; from here only runFor and setSystemTime move it. */
export async function pauseClock(page) {
  const now = await page.evaluate(() => Date.now());
  await page.clock.pauseAt(now + 1000);
}

/** Clears a field the way a person does: click into it, go to the end, Backspace until empty. */
export async function clearByKeys(page, locator) {
  await locator.click();
  await page.keyboard.press('End');
  const length = (await locator.inputValue()).length;
  for (let i = 0; i < length; i++) await page.keyboard.press('Backspace');
}

/** What a text field suggests: the options of the list it names. */
export const suggestionsOf = (locator) => locator.evaluate((field) => [...(field.list?.options ?? [])].map((o) => o.value));

/** Types the password into the unlock form and presses Enter. */
export async function unlockByTyping(page, password) {
  await page.getByPlaceholder('主密码', { exact: true }).click();
  await page.keyboard.type(password);
  await page.keyboard.press('Enter');
}
