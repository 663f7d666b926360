// A master-key record damaged on disk: unlocking says so, and the unlock screen
// offers to start over with a new password, after a confirming step, keeping the items.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { createPassword, expectToast, startApp } from './harness.mjs';

let app;
before(async () => {
  app = await startApp();
});
after(() => app?.close());

// Damages the record as another program writing the file would.
function damageRecord(dataDir) {
  const script =
    'import sqlite3, sys; c = sqlite3.connect(sys.argv[1]); ' +
    "c.execute(\"UPDATE master_key SET salt = 'not base64'\"); c.commit()";
  const done = spawnSync('python3', ['-c', script, join(dataDir, 'stowage.db')]);
  assert.equal(done.status, 0, String(done.stderr));
}

test('a damaged record says so and can be started over, keeping the items', async () => {
  const { page } = app;
  await createPassword(page, 'old');
  assert.deepEqual(await app.invoke('create_item', { req: { name: '台灯' } }).then((r) => r.ok?.name), '台灯');
  await page.getByRole('button', { name: '锁定' }).click();
  damageRecord(app.dataDir);

  const password = page.getByPlaceholder('主密码', { exact: true });
  await password.click();
  await page.keyboard.type('old');
  await page.keyboard.press('Enter');
  await expectToast(page, '主密码记录已损坏: 盐: Invalid symbol 32, offset 3.');

  // The first click only asks; cancelling leaves the record alone.
  await page.getByRole('button', { name: '重新设置主密码' }).click();
  await page.getByRole('button', { name: '取消' }).click();
  assert.equal(await page.getByPlaceholder('确认密码').count(), 0);
  await page.getByRole('button', { name: '重新设置主密码' }).click();
  await app.shot('damaged-record-confirm');
  await page.getByRole('button', { name: '确认重新设置' }).click();

  await page.getByText('设置新的主密码，物品和设置会保留').waitFor();
  await password.click();
  await page.keyboard.type('new');
  await page.getByPlaceholder('确认密码').click();
  await page.keyboard.type('new');
  await page.getByRole('button', { name: '创建密码' }).click();
  await page.getByRole('heading', { name: '仪表盘' }).waitFor();

  const items = await app.invoke('get_items');
  assert.deepEqual(
    items.ok.map((i) => i.name),
    ['台灯'],
  );
  await page.getByRole('button', { name: '锁定' }).click();
  await password.click();
  await page.keyboard.type('new');
  await page.keyboard.press('Enter');
  await page.getByRole('heading', { name: '仪表盘' }).waitFor();
});
