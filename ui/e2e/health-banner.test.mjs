// The banner above every page when the database cannot be trusted fully: a data
// folder that cannot be written (the file opens read-only, every change is refused,
// reading and the export go on), and a file the integrity check finds damaged.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { createPassword, expectToast, openPage, startApp, unlockByTyping } from './harness.mjs';

const banner = (page) => page.getByRole('status').filter({ hasText: /只读模式|数据库文件已损坏|已恢复/ });

/** The answer to the page's own check_database, once the page has acted on it. */
async function pageChecked(app, response) {
  await response;
  await app.answered();
}

/**
 * A fresh data folder, removed after the test together with the app the test starts on it
 * by `start`.
 */
async function folderFor(t) {
  const dir = await mkdtemp(join(tmpdir(), 'cubbyhold-e2e-health-'));
  let app;
  t.after(async () => {
    await app?.close();
    await rm(dir, { recursive: true, force: true });
  });
  return { dir, start: async (options) => (app = await startApp({ ...options, dataDir: dir })) };
}

/** Leaves `dir` as a user does: a master password, one item, the program closed. A sound folder shows no banner. */
async function useFolder(dir) {
  const app = await startApp({ dataDir: dir });
  try {
    const checked = app.page.waitForResponse((r) => r.request().postData()?.includes('"check_database"') ?? false);
    await createPassword(app.page, 'pw-lamp-1987');
    assert.equal((await app.invoke('create_item', { req: { name: '台灯' } })).ok?.name, '台灯');
    await pageChecked(app, checked);
    assert.equal(await banner(app.page).count(), 0);
  } finally {
    await app.close();
  }
}

async function unlock(page) {
  await unlockByTyping(page, 'pw-lamp-1987');
  await page.getByRole('button', { name: '锁定' }).waitFor();
}

// The folder bind-mounted read-only over itself in a mount namespace of the
// devserver's own: refused even to root, and the test still sees it writable.
const readOnlyFolder = (dir) => (command) => [
  'unshare',
  '-m',
  'sh',
  '-c',
  'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && shift && exec "$@"',
  'sh',
  dir,
  ...command,
];
const canMount = spawnSync('unshare', ['-m', 'true']).status === 0;

test(
  'a folder that cannot be written: the banner says read-only and why, changes fail plainly, reading and export go on',
  { skip: canMount ? false : 'needs a private mount namespace (root and unshare -m) for a read-only folder' },
  async (t) => {
    const folder = await folderFor(t);
    await useFolder(folder.dir);
    const app = await folder.start({ wrap: readOnlyFolder(folder.dir) });
    const { page } = app;
    await unlock(page);
    await banner(page).waitFor();
    assert.equal(await banner(page).innerText(), '只读模式：数据文件夹不可写，更改无法保存；数据仍可查看和导出。');
    await app.shot('health-read-only');

    const refused =
      '数据文件只能读取，更改没有保存\n详情：数据库错误: 数据库为只读，更改未保存 (attempt to write a readonly database)';
    await openPage(page, '物品');
    const rows = page.getByRole('listitem');
    await rows.filter({ hasText: '台灯' }).waitFor();

    await page.getByRole('button', { name: '添加物品' }).click();
    await page.getByPlaceholder('物品名称 *', { exact: true }).click();
    await page.keyboard.type('书架');
    await page.getByRole('dialog').getByRole('button', { name: '保存' }).click();
    await expectToast(page, refused);

    // The typed name was not saved: Escape asks, a second one discards.
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    await page.getByRole('dialog').waitFor({ state: 'detached' });
    await rows.filter({ hasText: '台灯' }).getByRole('button', { name: '删除' }).click();
    await app.answered(); // the toast still shows the last refusal
    await expectToast(page, refused);
    assert.deepEqual(await rows.allInnerTexts().then((r) => r.map((text) => text.split('\n')[0])), ['台灯']);

    await openPage(page, '设置');
    await page.getByText('货币符号').click();
    await page.keyboard.press('End');
    await page.keyboard.type('元');
    await page.getByRole('button', { name: '保存设置' }).click();
    await app.answered();
    await expectToast(page, refused);
    // The banner stays above every page.
    await banner(page).waitFor();

    const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: '导出数据' }).click()]);
    const exported = JSON.parse(await readFile(await download.path(), 'utf8'));
    assert.deepEqual(
      exported.items.map((i) => i.name),
      ['台灯'],
    );
  },
);

// Fills the items over some pages, then overwrites one of them with garbage, as a
// failing disk or another program would; leaves two snapshots, one taken before the
// rows and one after, and a stray file newer than both.
function damageFile(dir) {
  const script = `import os, sqlite3, sys
folder = sys.argv[1]
path = os.path.join(folder, "stowage.db")
backups = os.path.join(folder, "backups")
os.mkdir(backups)
c = sqlite3.connect(path)
c.execute("VACUUM INTO ?", (os.path.join(backups, "000001-20260101T000000.000Z.db"),))
c.execute("""WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
  INSERT INTO items (id, name, notes, created_at, updated_at)
  SELECT 'id-' || i, '物品', printf('%.600c', 'n'), '2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00' FROM n""")
c.commit()
c.execute("VACUUM INTO ?", (os.path.join(backups, "000002-20260102T000000.000Z.db"),))
c.close()
with open(path, "r+b") as f:
    f.seek(4096 * 20)
    f.write(b"\\x5a" * 4096)
with open(os.path.join(backups, "zz-stray.db"), "w") as f:
    f.write("not a snapshot")`;
  const done = spawnSync('python3', ['-c', script, dir]);
  assert.equal(done.status, 0, String(done.stderr));
}

test('a damaged file: the banner offers 恢复, which sets the file aside and brings the newest backup back', async (t) => {
  const folder = await folderFor(t);
  await useFolder(folder.dir);
  damageFile(folder.dir);
  const damagedBytes = await readFile(join(folder.dir, 'stowage.db'));
  const app = await folder.start();
  const { page } = app;
  await unlock(page);
  await banner(page).waitFor();
  const [damage, offer] = (await banner(page).innerText()).split('\n');
  assert.match(damage, /^数据库文件已损坏（.+）。$/);
  assert.match(offer, /^可以恢复最新的备份：.*2026.*（301 项），损坏的文件会另存一份。$/);
  // The dashboard below cannot read the file either, and says so.
  await page.getByText(/^仪表盘无法加载：数据库错误: /).waitFor();
  await app.shot('health-damaged');

  await banner(page).getByRole('button', { name: '恢复' }).click();
  await banner(page).getByRole('button', { name: '确认恢复' }).click();
  await banner(page).getByText(/^已恢复 .+ 的备份；损坏的文件已另存为 .+。$/).waitFor();
  const told = await banner(page).innerText();
  assert.doesNotMatch(told, /数据库文件已损坏/);
  const aside = told.match(/另存为 (.+)。/)[1];
  assert.ok(aside.startsWith(join(folder.dir, 'stowage.db.damaged-')), aside);
  assert.deepEqual(await readFile(aside), damagedBytes);
  assert.equal((await app.invoke('get_items')).ok.length, 301);
  assert.equal((await app.invoke('check_database')).ok.damage, null);
  // The page below was made afresh: the dashboard counts what came back.
  await page.getByText('301').first().waitFor();
  assert.deepEqual(app.pageErrors, []);
});

// Leaves one snapshot of the folder as it is, then overwrites the start of the file: SQLite
// no longer takes it for a database.
function breakHeader(dir) {
  const script = `import os, sqlite3, sys
folder = sys.argv[1]
path = os.path.join(folder, "stowage.db")
os.mkdir(os.path.join(folder, "backups"))
c = sqlite3.connect(path)
c.execute("VACUUM INTO ?", (os.path.join(folder, "backups", "000001-20260102T000000.000Z.db"),))
c.close()
with open(path, "r+b") as f:
    f.write(b"\\x5a" * 100)`;
  const done = spawnSync('python3', ['-c', script, dir]);
  assert.equal(done.status, 0, String(done.stderr));
}

test('a file that will not open: the program starts on the backups, and 恢复 brings one back to unlock', async (t) => {
  const folder = await folderFor(t);
  await useFolder(folder.dir);
  breakHeader(folder.dir);
  const damagedBytes = await readFile(join(folder.dir, 'stowage.db'));
  const app = await folder.start();
  const { page } = app;
  await page.getByRole('alert').filter({ hasText: '数据库文件已损坏（file is not a database），无法打开。' }).waitFor();
  const backup = page.getByRole('listitem').filter({ hasText: '1 项' });
  await backup.waitFor();
  assert.equal(await page.getByRole('button', { name: '立即备份' }).count(), 0);
  assert.equal(await page.getByPlaceholder('主密码', { exact: true }).count(), 0);
  await app.shot('repair-unopened');

  await backup.getByRole('button', { name: '恢复' }).click();
  await backup.getByRole('button', { name: '确认恢复' }).click();
  const told = page.getByRole('status').filter({ hasText: /^已恢复 .+ 的备份；损坏的文件已另存为 .+；请用备份时的主密码解锁$/ });
  await told.waitFor();
  const aside = (await told.innerText()).match(/另存为 (.+)；/)[1];
  assert.ok(aside.startsWith(join(folder.dir, 'stowage.db.damaged-')), aside);
  assert.deepEqual(await readFile(aside), damagedBytes);

  await unlock(page);
  await openPage(page, '物品');
  await page.getByRole('listitem').filter({ hasText: '台灯' }).waitFor();
  assert.equal((await app.invoke('check_database')).ok.damage, null);
  assert.deepEqual(app.pageErrors, []);
});
