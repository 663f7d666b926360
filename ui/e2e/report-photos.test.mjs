// The report with real photos: a main photo, another photo and a receipt
// uploaded and attached as the editor does, shown as the core's thumbnails,
// printed into the PDF scaled.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, test } from 'node:test';
import { appForTests } from './harness.mjs';

const FIXTURES = resolve(dirname(fileURLToPath(import.meta.url)), '../../tests/fixtures/report');
const app = appForTests({ password: 'pw-report-photos' });
const scratch = await mkdtemp(join(tmpdir(), 'cubbyhold-report-photos-'));
after(() => rm(scratch, { recursive: true, force: true }));

/** Uploads a picture as the editor does: its bytes to the page's own origin. */
async function upload(name, bytes) {
  const record = await app.page.evaluate(
    async ([n, b]) => {
      const r = await fetch(`/files/upload?name=${encodeURIComponent(n)}`, { method: 'POST', body: new Uint8Array(b) });
      return r.json();
    },
    [name, [...bytes]],
  );
  assert.ok(record.ok, JSON.stringify(record));
  return record.ok;
}

test('photos and a receipt show in the report and its PDF as scaled pictures', async () => {
  const { page, invoke } = app;
  const camera = (await invoke('create_item', { req: { name: '索尼相机', location: '书房', purchase_price: 4999.5 } }))
    .ok;
  await invoke('create_item', { req: { name: '没有照片的书架', location: '客厅', purchase_price: 10 } });
  const main = await upload('camera.jpg', await readFile(join(FIXTURES, 'camera.jpg')));
  const other = await upload('back.jpg', await readFile(join(FIXTURES, 'back.jpg')));
  const receipt = await upload('receipt.jpg', await readFile(join(FIXTURES, 'receipt.jpg')));
  assert.ok((await invoke('attach_files', { item_id: camera.id, file_ids: [main.id, other.id, receipt.id] })).ok);
  assert.ok((await invoke('set_file_info', { file_id: receipt.id, kind: '收据', caption: '' })).ok);

  await page.getByRole('button', { name: '生成报告' }).click();
  const dialog = page.getByRole('dialog', { name: '报告预览' });
  await dialog
    .getByRole('status')
    .filter({ hasText: /^共 \d+ 页$/ })
    .waitFor();
  const block = dialog.locator('article', { hasText: '索尼相机' });
  await block.scrollIntoViewIfNeeded();
  const pictures = block.locator('img');
  assert.equal(await pictures.count(), 3);
  await page.waitForFunction(() =>
    [...document.querySelectorAll('article img')].every((i) => i.complete && i.naturalWidth > 0),
  );
  const sizes = await pictures.evaluateAll((imgs) =>
    imgs.map((i) => [i.getAttribute('src'), i.naturalWidth, i.naturalHeight]),
  );
  for (const [src, w, h] of sizes) {
    assert.match(src, /^\/files\/[^/]+\/thumb\?px=\d+$/);
    // Scaled, not the 1000 × 750 original.
    assert.ok(Math.max(w, h) <= 720, `${src}: ${w}×${h}`);
  }
  assert.equal(await dialog.locator('article', { hasText: '没有照片的书架' }).locator('img').count(), 0);
  assert.ok((await block.innerText()).includes('收据'));

  const path = join(scratch, 'report.pdf');
  await page.pdf({ path, preferCSSPageSize: true, printBackground: true });
  const images = execFileSync('pdfimages', ['-list', path], { encoding: 'utf8' }).trim().split('\n').slice(2);
  assert.ok(images.length >= 3, images.join('\n'));
  for (const line of images) {
    const [, , , width, height] = line.trim().split(/\s+/);
    assert.ok(Math.max(Number(width), Number(height)) <= 720, line);
  }
});
