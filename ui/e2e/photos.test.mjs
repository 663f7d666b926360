// Photos, receipts and manuals on items, against the real core: files chosen in the
// chooser, dropped on the editor and pasted into it, captions typed key by key,
// the main photo chosen, the large view walked with the keys, a receipt shared.
import assert from 'node:assert/strict';
import { mkdir, truncate, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { test } from 'node:test';
import { appForTests, callsOf, eventually, openPage } from './harness.mjs';
import { jpeg, named, pdf, png, zip } from './pictures.mjs';

const app = appForTests({ password: 'pw-lamp-1987', open: '物品' });

const editor = (name = /^(添加|编辑)物品$/) => app.page.getByRole('dialog', { name });
const section = () => editor().getByRole('region', { name: '照片与文件' });
const entry = (name) => section().getByRole('listitem', { name, exact: true });
const rowOf = (name) =>
  app.page
    .getByRole('list')
    .getByRole('listitem')
    .filter({ has: app.page.getByText(name, { exact: true }) });
const coreItem = async (name) => (await app.invoke('get_items')).ok.find((i) => i.name === name);
const filesOf = async (name) => (await app.invoke('get_item_files', { item_id: (await coreItem(name)).id })).ok;
/** Whether an image has come and been drawn: its pixels are there, not a broken image. */
const drawn = (locator) => locator.evaluate((img) => img.complete && img.naturalWidth > 0);

async function newItem(name) {
  await app.page.getByRole('button', { name: '添加物品' }).click();
  await app.page.keyboard.type(name);
}

/** A file on disk, where a person would pick it from, in a folder beside the data folder. */
async function onDisk({ name, buffer }) {
  const folder = join(app.dataDir, '..', `photos-${process.pid}`);
  await mkdir(folder, { recursive: true });
  await writeFile(join(folder, name), buffer);
  return join(folder, name);
}

/** Clicks "添加照片或文件" and picks the files (on disk, or made in memory and written there) in the chooser. */
async function choose(files) {
  const paths = await Promise.all(files.map((f) => (typeof f === 'string' ? f : onDisk(f))));
  const [chooser] = await Promise.all([
    app.page.waitForEvent('filechooser'),
    section().getByRole('button', { name: '添加照片或文件' }).click(),
  ]);
  assert.ok(chooser.isMultiple(), 'several files at once');
  await chooser.setFiles(paths);
}

/** Drops files on the editor's section as a file manager does: enter, over, drop, one DataTransfer. */
async function drop(files) {
  const transfer = await app.page.evaluateHandle(
    (list) => {
      const dt = new DataTransfer();
      for (const f of list) dt.items.add(new File([new Uint8Array(f.bytes)], f.name, { type: f.mimeType }));
      return dt;
    },
    files.map((f) => ({ name: f.name, mimeType: f.mimeType, bytes: [...f.buffer] })),
  );
  for (const type of ['dragenter', 'dragover', 'drop']) await section().dispatchEvent(type, { dataTransfer: transfer });
}

async function save() {
  await editor().getByRole('button', { name: '保存' }).click();
  await editor().waitFor({ state: 'detached' });
}

// Each picture in these tests has bytes of its own: the same bytes again are the file already stored.
const red = png(64, 48, [220, 40, 40]);
const blue = png(48, 64, [40, 60, 220]);

test('files chosen for a new item come with their kinds, take captions and are saved with it; its row shows the main photo', async () => {
  const { page } = app;
  await newItem('电视');
  await choose([named('正面.png', 'image/png', red), named('发票.pdf', 'application/pdf', pdf('Invoice 42'))]);
  await entry('发票.pdf').waitFor();
  await entry('正面.png').waitFor();
  assert.equal(await entry('正面.png').getByRole('combobox').inputValue(), '照片');
  assert.equal(await entry('发票.pdf').getByRole('combobox').inputValue(), '收据');
  // The first image is the main photo, at the top of the editor too.
  assert.equal(await entry('正面.png').getByText('主图').count(), 1);
  assert.ok(await drawn(editor().getByRole('button', { name: '查看主图' }).getByRole('img')));
  assert.ok(await drawn(entry('发票.pdf').getByRole('img')), 'a PDF shows its first page');

  await entry('发票.pdf').getByRole('textbox', { name: '「发票.pdf」的说明' }).click();
  await page.keyboard.type('京东 购物小票');
  await entry('发票.pdf').getByRole('combobox').selectOption('保修卡');
  await app.shot('photos-new-item');
  await save();

  const held = await filesOf('电视');
  assert.deepEqual(
    held.files.map((f) => [f.name, f.kind, f.caption]),
    [
      ['正面.png', '照片', ''],
      ['发票.pdf', '保修卡', '京东 购物小票'],
    ],
  );
  assert.equal(held.main_photo, held.files[0].id);
  const thumb = rowOf('电视').getByRole('img', { name: '「电视」的主图' });
  await eventually(async () => assert.ok(await drawn(thumb)));
  // Asked at twice the screen's density of the 40 px it fills.
  assert.match(await thumb.getAttribute('src'), /\/thumb\?px=80$/);
  await app.shot('photos-row');
});

test('a row without a photo looks as before: no picture, the same height and text position', async () => {
  await app.invoke('create_item', { req: { name: '台灯' } });
  await app.page.getByRole('navigation').getByRole('button', { name: '仪表盘' }).click();
  await app.page.getByRole('navigation').getByRole('button', { name: '物品' }).click();
  await rowOf('台灯').waitFor();
  assert.equal(await rowOf('台灯').getByRole('img').count(), 0);
  const box = (name) =>
    rowOf(name).evaluate((row) => [
      row.offsetHeight,
      row.querySelector('div').getBoundingClientRect().left - row.getBoundingClientRect().left,
    ]);
  const [plainHeight, plainText] = await box('台灯');
  const [photoHeight, photoText] = await box('电视');
  assert.equal(plainHeight, photoHeight);
  assert.ok(photoText > plainText, 'the photo stands before the text');
});

test('files dropped on the section and an image pasted with Ctrl+V are added to an item being edited', async () => {
  const { page } = app;
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
  await rowOf('台灯').getByRole('button', { name: '编辑' }).click();
  await section().getByText('可将文件拖到这里，或粘贴图片（Ctrl+V）').waitFor();
  await drop([named('说明书.pdf', 'application/pdf', pdf('Manual')), named('侧面.png', 'image/png', blue)]);
  await entry('侧面.png').waitFor();
  assert.equal(await entry('说明书.pdf').getByRole('combobox').inputValue(), '收据');

  // A picture copied in another program, pasted while the name field has the focus: the name stays as it was.
  await page.evaluate(
    async (bytes) => {
      const blob = new Blob([new Uint8Array(bytes)], { type: 'image/png' });
      await navigator.clipboard.write([new ClipboardItem({ 'image/png': blob })]);
    },
    [...png(32, 32, [30, 160, 60])],
  );
  await editor().getByPlaceholder('物品名称 *').click();
  await page.keyboard.press('Control+V');
  const pasted = section().getByRole('listitem', { name: /^粘贴的图片-\d{8}-\d{6}\.png$/ });
  await pasted.waitFor();
  assert.equal(await editor().getByPlaceholder('物品名称 *').inputValue(), '台灯');
  // Nothing reaches the item before it is saved.
  assert.deepEqual((await filesOf('台灯')).files, []);
  await save();
  const held = await filesOf('台灯');
  assert.deepEqual(
    held.files.map((f) => f.kind),
    ['收据', '照片', '照片'],
  );
  assert.equal(held.files.find((f) => f.id === held.main_photo).name, '侧面.png');
});

test('"设为主图" chooses the main photo; the large view walks the photos with the arrow keys and Escape closes only it', async () => {
  const { page } = app;
  await rowOf('台灯').getByRole('button', { name: '编辑' }).click();
  const pasted = (await filesOf('台灯')).files[2];
  const pastedName = pasted.name;
  await entry(pastedName).getByRole('button', { name: '设为主图' }).click();
  assert.equal(await entry(pastedName).getByText('主图').count(), 1);
  const top = editor().getByRole('button', { name: '查看主图' }).getByRole('img');
  assert.ok((await top.getAttribute('src')).startsWith(`/files/${pasted.id}/thumb?`), 'the top of the editor shows it');
  await eventually(async () => assert.ok(await drawn(top)));
  assert.equal(await entry('侧面.png').getByRole('button', { name: '设为主图' }).count(), 1);
  assert.equal(
    await entry('说明书.pdf').getByRole('button', { name: '设为主图' }).count(),
    0,
    'a document is never the main photo',
  );

  await entry('侧面.png').getByRole('button', { name: '查看「侧面.png」' }).click();
  const viewer = page.getByRole('dialog', { name: '查看照片' });
  const picture = viewer.getByRole('img');
  await eventually(async () => assert.ok(await drawn(picture)));
  assert.match(await viewer.innerText(), /侧面\.png\s*1 \/ 2/);
  await app.shot('photos-viewer');
  await page.keyboard.press('ArrowRight');
  await eventually(async () => assert.match(await viewer.innerText(), /2 \/ 2/));
  assert.equal(await picture.getAttribute('alt'), pastedName);
  // At the end it stays; left goes back; the PDF between is passed over.
  await page.keyboard.press('ArrowRight');
  assert.match(await viewer.innerText(), /2 \/ 2/);
  await page.keyboard.press('ArrowLeft');
  await eventually(async () => assert.equal(await picture.getAttribute('alt'), '侧面.png'));
  await page.keyboard.press('Escape');
  await viewer.waitFor({ state: 'detached' });
  assert.ok(await editor().isVisible(), 'the editor stays open under it');
  await save();
  const held = await filesOf('台灯');
  assert.equal(held.files.find((f) => f.id === held.main_photo).name, pastedName);
});

test('refusals name each file and why, and the files beside them are added all the same', async () => {
  const big = join(app.dataDir, '..', `big-${process.pid}.jpg`);
  await writeFile(big, '');
  await truncate(big, 50 * 1024 * 1024 + 1);
  await newItem('收音机');
  await choose([
    named('空的.jpg', 'image/jpeg', Buffer.alloc(0)),
    named('其实是文字.jpg', 'image/jpeg', Buffer.from('这不是图片，只是一段文字。\n'.repeat(20))),
    big,
    named('好的.png', 'image/png', png(40, 30, [250, 200, 0])),
  ]);
  await entry('好的.png').waitFor();
  const refusals = section().getByRole('alert');
  await eventually(async () => assert.equal((await refusals.getByRole('listitem').allInnerTexts()).length, 3));
  const texts = await refusals.getByRole('listitem').allInnerTexts();
  assert.equal(texts[0], '「空的.jpg」是空文件');
  assert.equal(texts[1], `「big-${process.pid}.jpg」超过 50 MB，未添加`);
  assert.match(texts[2], /「其实是文字\.jpg」不是可识别的照片或 PDF 文件/);
  await app.shot('photos-refusals');
  await save();
  assert.deepEqual(
    (await filesOf('收音机')).files.map((f) => f.name),
    ['好的.png'],
  );
});

test('an upload over 300 ms shows its progress while the editor goes on taking keys', async () => {
  const { page } = app;
  const cdp = await page.context().newCDPSession(page);
  const photo = await jpeg(page, 1600, 1200, '#d08030');
  // About 2 s for the photo's bytes to go up.
  const rate = Math.ceil(photo.length / 2);
  await cdp.send('Network.emulateNetworkConditions', {
    offline: false,
    latency: 0,
    downloadThroughput: -1,
    uploadThroughput: rate,
  });
  try {
    await newItem('相机');
    await choose([named('慢.jpg', 'image/jpeg', photo)]);
    const bar = section().getByRole('progressbar', { name: '上传「慢.jpg」' });
    await bar.waitFor();
    // The page answers while the bytes go: keys typed now land in the name.
    await editor().getByPlaceholder('物品名称 *').click();
    await page.keyboard.type(' 机身');
    assert.equal(await editor().getByPlaceholder('物品名称 *').inputValue(), '相机 机身');
    await app.shot('photos-progress');
  } finally {
    await cdp.send('Network.emulateNetworkConditions', {
      offline: false,
      latency: 0,
      downloadThroughput: -1,
      uploadThroughput: -1,
    });
  }
  await entry('慢.jpg').waitFor({ timeout: 20_000 });
  await save();
  assert.deepEqual(
    (await filesOf('相机 机身')).files.map((f) => f.name),
    ['慢.jpg'],
  );
});

test('"保存" pressed while a file is still going up waits for it and saves it with the item', async () => {
  const { page } = app;
  const cdp = await page.context().newCDPSession(page);
  const photo = await jpeg(page, 800, 600, '#3080d0');
  await cdp.send('Network.emulateNetworkConditions', {
    offline: false,
    latency: 0,
    downloadThroughput: -1,
    uploadThroughput: Math.ceil(photo.length),
  });
  try {
    await newItem('三脚架');
    await choose([named('三脚架.jpg', 'image/jpeg', photo)]);
    await section().getByRole('listitem', { name: '三脚架.jpg' }).waitFor();
    await editor().getByRole('button', { name: '保存' }).click();
    await editor().getByRole('button', { name: '上传完成后保存…' }).waitFor();
  } finally {
    await cdp.send('Network.emulateNetworkConditions', {
      offline: false,
      latency: 0,
      downloadThroughput: -1,
      uploadThroughput: -1,
    });
  }
  await editor().waitFor({ state: 'detached', timeout: 20_000 });
  assert.deepEqual(
    (await filesOf('三脚架')).files.map((f) => f.name),
    ['三脚架.jpg'],
  );
});

test('"取消" of a new item drops what was uploaded for it, after asking', async () => {
  const { page } = app;
  await newItem('不要了');
  await choose([named('草稿.png', 'image/png', png(30, 30, [10, 200, 200]))]);
  await entry('草稿.png').waitFor();
  const src = await entry('草稿.png').getByRole('img').getAttribute('src');
  const id = decodeURIComponent(src.split('/')[2]);
  const picture = () => page.request.get(new URL(src, page.url()).href);
  assert.equal((await picture()).status(), 200, 'stored, held by no item yet');
  await editor().getByRole('button', { name: '取消' }).click();
  await page.getByRole('button', { name: '放弃' }).click();
  await editor().waitFor({ state: 'detached' });
  await eventually(async () =>
    assert.deepEqual(callsOf(app.calls, 'discard_pending').at(-1)?.args, { file_ids: [id] }),
  );
  await eventually(async () => assert.equal((await picture()).status(), 404));
  assert.equal(await coreItem('不要了'), undefined);
});

test('"添加已有文件" links a stored receipt to another item without a second copy; removing it there leaves the first', async () => {
  const { page } = app;
  const receipt = (await filesOf('电视')).files.find((f) => f.name === '发票.pdf');
  const stored = (await app.invoke('list_stored_files')).ok.length;
  await newItem('电视支架');
  await section().getByRole('button', { name: '添加已有文件' }).click();
  const picker = page.getByRole('dialog', { name: '添加已有文件' });
  const offered = picker.getByRole('listitem').filter({ hasText: '京东 购物小票' });
  assert.match(await offered.innerText(), /用于「电视」/);
  await offered.getByRole('checkbox').click();
  await picker.getByRole('button', { name: '添加所选' }).click();
  await picker.waitFor({ state: 'detached' });
  await entry('发票.pdf').waitFor();
  await save();

  assert.deepEqual(
    (await filesOf('电视支架')).files.map((f) => f.id),
    [receipt.id],
  );
  const all = (await app.invoke('list_stored_files')).ok;
  assert.equal(all.length, stored, 'no second copy');
  assert.equal(all.find((f) => f.id === receipt.id).item_ids.length, 2);

  await rowOf('电视支架').getByRole('button', { name: '编辑' }).click();
  await entry('发票.pdf').getByRole('button', { name: '移除「发票.pdf」' }).click();
  await save();
  assert.deepEqual((await filesOf('电视支架')).files, []);
  assert.deepEqual(
    (await filesOf('电视')).files.map((f) => f.name),
    ['正面.png', '发票.pdf'],
  );
});

test('"无照片" shows only the items without a photo; removing the last photo puts an item there', async () => {
  const { page } = app;
  const toggle = page.getByRole('button', { name: '无照片' });
  await toggle.click();
  assert.equal(await toggle.getAttribute('aria-pressed'), 'true');
  const names = () =>
    page.getByRole('list').getByRole('listitem').locator(':scope > div > div:first-child').allInnerTexts();
  await eventually(async () => assert.deepEqual(await names(), ['电视支架']));
  await toggle.click();
  await rowOf('收音机').getByRole('button', { name: '编辑' }).click();
  await entry('好的.png').getByRole('button', { name: '移除「好的.png」' }).click();
  await save();
  await eventually(async () => assert.equal(await rowOf('收音机').getByRole('img').count(), 0));
  await toggle.click();
  await eventually(async () => assert.deepEqual((await names()).sort(), ['收音机', '电视支架'].sort()));
  await toggle.click();
  assert.deepEqual(app.pageErrors, []);
});

test('"打开" hands a PDF to the desktop\'s viewer; outside the window the core says it cannot', async () => {
  const { page } = app;
  await rowOf('电视').getByRole('button', { name: '编辑' }).click();
  const receipt = (await filesOf('电视')).files.find((f) => f.name === '发票.pdf');
  assert.equal(await entry('正面.png').getByRole('button', { name: '打开' }).count(), 0, 'a photo is viewed inside');
  await entry('发票.pdf').getByRole('button', { name: '打开' }).click();
  await eventually(async () =>
    assert.deepEqual(callsOf(app.calls, 'open_file_externally').at(-1)?.args, { file_id: receipt.id }),
  );
  await eventually(async () => assert.notEqual(await page.getByRole('alert').count(), 0));
  await page.keyboard.press('Escape');
  await editor().waitFor({ state: 'detached' });
});

test('everything exported as one ZIP imports again adding nothing; a hostile archive is refused whole', async () => {
  const { page } = app;
  await openPage(page, '设置');
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.getByRole('button', { name: '导出全部（含照片与文件）' }).click(),
  ]);
  const path = join(app.dataDir, '..', `everything-${process.pid}.zip`);
  await download.saveAs(path);
  assert.match(download.suggestedFilename(), /^cubbyhold-全部-\d{8}\.zip$/);
  const status = page.getByRole('status');
  const importZip = async (file) => {
    const [chooser] = await Promise.all([
      page.waitForEvent('filechooser'),
      page.getByRole('button', { name: '导入数据' }).click(),
    ]);
    await chooser.setFiles(file);
  };
  const items = (await app.invoke('get_items')).ok.length;
  await importZip(path);
  await eventually(async () =>
    assert.equal(
      await status.innerText(),
      `导入完成：新增 0 项，更新 0 项，未变 ${items} 项；新增文件 0 个，关联 0 处`,
    ),
  );

  const hostile = await onDisk({ name: '坏的.zip', buffer: zip([{ name: '../../evil.json', data: '{"items":[]}' }]) });
  await importZip(hostile);
  await eventually(async () => assert.match(await page.getByRole('alert').innerText(), /^无法导入 ZIP 文件/));
  assert.equal((await app.invoke('get_items')).ok.length, items, 'nothing changed');
  await openPage(page, '物品');
});
