import { describe, expect, it } from 'vitest';
import {
  addFiles,
  chooseMain,
  fileChanges,
  hasFileChanges,
  holdersText,
  noFiles,
  openedFiles,
  removeFile,
  setInfo,
  stepPhoto,
  withoutUploads,
} from './fileDraft';
import { file } from './files.fixture';

const pdf = (id: string) => file(id, { media_type: 'application/pdf' });

describe('the editor’s files', () => {
  it('makes the first image added the main photo, not a document added before it', () => {
    const draft = addFiles(noFiles(), [pdf('r'), file('a'), file('b')], { uploaded: true });
    expect(draft.files.map((f) => f.id)).toEqual(['r', 'a', 'b']);
    expect(draft.mainPhoto).toBe('a');
    // A later add leaves the main photo alone.
    expect(addFiles(draft, [file('c')], { uploaded: true }).mainPhoto).toBe('a');
  });

  it('adds a file once however often it comes, and keeps only uploads as discardable', () => {
    const once = addFiles(noFiles(), [file('a'), file('a')], { uploaded: true });
    const twice = addFiles(once, [file('a'), file('s')], { uploaded: false });
    expect(twice.files.map((f) => f.id)).toEqual(['a', 's']);
    expect(twice.uploaded).toEqual(['a']);
  });

  it.each([
    ['the main photo, to the next image', 'a', 'b'],
    ['another file, leaving the main photo', 'b', 'a'],
  ])('removing %s', (_, removed, main) => {
    const draft = addFiles(noFiles(), [file('a'), pdf('r'), file('b')], { uploaded: true });
    const after = removeFile(draft, removed);
    expect(after.mainPhoto).toBe(main);
    expect(after.uploaded).not.toContain(removed);
  });

  it('has no main photo once the last image is gone', () => {
    const draft = addFiles(noFiles(), [file('a'), pdf('r')], { uploaded: true });
    expect(removeFile(draft, 'a').mainPhoto).toBeNull();
  });

  it('takes only an image as the main photo', () => {
    const draft = addFiles(noFiles(), [file('a'), pdf('r'), file('b')], { uploaded: true });
    expect(chooseMain(draft, 'b').mainPhoto).toBe('b');
    expect(chooseMain(draft, 'r').mainPhoto).toBe('a');
    expect(chooseMain(draft, 'gone').mainPhoto).toBe('a');
  });
});

describe('a lock while the editor is open', () => {
  it('takes off what was uploaded, keeps what the item held or was linked, and names what went', () => {
    let draft = openedFiles({ files: [pdf('r')], main_photo: null });
    draft = addFiles(draft, [file('up', { name: '新照片.jpg' })], { uploaded: true });
    draft = addFiles(draft, [pdf('shared')], { uploaded: false });
    const after = withoutUploads(draft);
    expect(after.files.map((f) => f.id)).toEqual(['r', 'shared']);
    expect([after.mainPhoto, after.uploaded, after.dropped]).toEqual([null, [], ['新照片.jpg']]);
    expect(withoutUploads(after)).toBe(after);
  });
});

describe('what saving sends', () => {
  const held = openedFiles({ files: [file('a'), pdf('r')], main_photo: 'a' });

  it('sends nothing for files left as they opened, even after an edit undone by hand', () => {
    const back = setInfo(setInfo(held, 'r', { caption: '发票' }), 'r', { caption: '' });
    expect(hasFileChanges(back)).toBe(false);
    expect(fileChanges(back)).toEqual({ detach: [], attach: [], info: [], main: 'a' });
  });

  it('unlinks what was removed, links what was added and sends each edited kind or caption', () => {
    let draft = addFiles(held, [file('n'), pdf('m')], { uploaded: true });
    draft = removeFile(draft, 'r');
    draft = setInfo(draft, 'a', { caption: '正面' });
    draft = setInfo(draft, 'm', { kind: '说明书' });
    draft = chooseMain(draft, 'n');
    expect(hasFileChanges(draft)).toBe(true);
    expect(fileChanges(draft)).toEqual({
      detach: ['r'],
      attach: ['n', 'm'],
      info: [
        { file_id: 'a', kind: '照片', caption: '正面' },
        { file_id: 'm', kind: '说明书', caption: '' },
      ],
      main: 'n',
    });
  });

  it('counts a new main photo alone as a change', () => {
    const draft = openedFiles({ files: [file('a'), file('b')], main_photo: 'a' });
    expect(hasFileChanges(chooseMain(draft, 'b'))).toBe(true);
  });

  it('counts a file added and removed again as no change', () => {
    expect(hasFileChanges(removeFile(addFiles(held, [file('n')], { uploaded: true }), 'n'))).toBe(false);
  });
});

describe('moving through the photos', () => {
  const files = [file('a'), pdf('r'), file('b'), file('c')];
  it.each([
    ['a', 1, 'b'],
    ['b', -1, 'a'],
    ['c', 1, 'c'],
    ['a', -1, 'a'],
    ['r', 1, 'r'],
  ])('from %s by %i is %s, passing over documents and stopping at the ends', (from, step, to) => {
    expect(stepPhoto(files, from, step)).toBe(to);
  });
});

describe('the items a stored file is with', () => {
  const names = new Map([
    ['1', '电视'],
    ['2', '音响'],
    ['3', '支架'],
  ]);
  it.each([
    [[], '未用于任何物品'],
    [['1'], '用于「电视」'],
    [['1', '2'], '用于「电视」「音响」'],
    [['1', '2', '3'], '用于「电视」「音响」等 3 件物品'],
    [['9'], '用于「未知物品」'],
  ])('%j reads %s', (ids, text) => {
    expect(holdersText(ids, names)).toBe(text);
  });
});
