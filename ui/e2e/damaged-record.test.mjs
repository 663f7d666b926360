// A master-key record damaged on disk: unlocking says so, and the unlock screen
// offers to start over with a new password, after a confirming step, keeping the items.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { test } from 'node:test';
import { createPassword, expectToast, openPage, startApp } from './harness.mjs';

// Changes the record as another program writing the file would.
function damageRecord(dataDir, python) {
  const script = `import base64, sqlite3, sys
c = sqlite3.connect(sys.argv[1])
salt = c.execute("SELECT salt FROM master_key").fetchone()[0]
${python}
c.commit()`;
  const done = spawnSync('python3', ['-c', script, join(dataDir, 'stowage.db')]);
  assert.equal(done.status, 0, String(done.stderr));
}

const cases = [
  {
    name: 'a salt that is not Base64 fails for any password',
    python: `c.execute("UPDATE master_key SET salt = 'not base64'")`,
    typed: 'any guess',
    toast: '主密码记录已损坏: 盐: Invalid symbol 32, offset 3.',
  },
  {
    // Only the right password can show this damage, and only it may start over.
    name: 'a whole salt that is not the one the key was wrapped with fails for the right password',
    python: `raw = bytearray(base64.b64decode(salt)); raw[0] ^= 1
c.execute("UPDATE master_key SET salt = ?", (base64.b64encode(raw).decode(),))`,
    wrong: 'guess',
    typed: 'old-password',
    toast: '主密码记录已损坏: 数据密钥: 解密失败: authentication failed',
  },
];

for (const [i, c] of cases.entries()) {
  test(`${c.name}; starting over after a confirming step keeps the items`, async (t) => {
    const app = await startApp();
    t.after(() => app.close());
    const { page } = app;
    await createPassword(page, 'old-password');
    assert.equal((await app.invoke('create_item', { req: { name: '台灯' } })).ok?.name, '台灯');
    await page.getByRole('button', { name: '锁定' }).click();
    damageRecord(app.dataDir, c.python);

    const password = page.getByPlaceholder('主密码', { exact: true });
    const offer = page.getByText('主密码记录已损坏，无法用任何密码解锁。');
    const unlockWith = async (text) => {
      await password.click();
      await page.keyboard.press('Control+A');
      await page.keyboard.type(text);
      await page.keyboard.press('Enter');
    };
    if (c.wrong) {
      await unlockWith(c.wrong);
      await expectToast(page, '主密码错误');
      assert.equal(await offer.count(), 0, 'a wrong password is no reason to start over');
    }
    await unlockWith(c.typed);
    await expectToast(page, c.toast);
    await offer.waitFor();

    // The first click only asks; cancelling goes back to the unlock form as it was.
    await page.getByRole('button', { name: '重新设置主密码' }).click();
    await page.getByText('旧的主密码将不再可用，物品和设置会保留。确定重新设置主密码吗？').waitFor();
    await page.getByRole('button', { name: '取消' }).click();
    await offer.waitFor();
    await page.getByText('输入主密码解锁').waitFor();
    assert.equal(await page.getByPlaceholder('确认密码').count(), 0);

    await page.getByRole('button', { name: '重新设置主密码' }).click();
    await app.shot(`damaged-record-confirm-${i + 1}`);
    await page.getByRole('button', { name: '确认重新设置' }).click();
    await page.getByText('设置新的主密码，物品和设置会保留').waitFor();
    // The password field has the focus again: typing goes straight in.
    await page.keyboard.type('new-password');
    await page.getByPlaceholder('确认密码').click();
    await page.keyboard.type('new-password');
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { name: '仪表盘' }).waitFor();

    await openPage(page, '物品');
    await page.getByRole('listitem').filter({ hasText: '台灯' }).waitFor();

    // The new password opens it from now on, the old one no longer.
    await page.getByRole('button', { name: '锁定' }).click();
    await unlockWith('old-password');
    await expectToast(page, '主密码错误');
    await unlockWith('new-password');
    await page.getByRole('heading', { name: '物品清单' }).waitFor();
  });
}
