import { beforeEach, describe, expect, it, vi } from 'vitest';
import { addFiles, chooseMain, noFiles, openedFiles, removeFile, setInfo } from './fileDraft';
import { file } from './files.fixture';
import { measuredAgain, saveFiles } from './saveFiles';
import type { ItemFiles } from './types';

/** The core's answers by command; every call is kept, in order. */
let answers: Record<string, unknown>;
const invoke = vi.fn(async (cmd: string) => {
  const answer = answers[cmd];
  if (answer instanceof Error) throw answer.message;
  return answer ?? null;
});
beforeEach(() => {
  invoke.mockClear();
  answers = {};
  vi.stubGlobal('window', Object.assign(new EventTarget(), { stowage: { invoke } }));
});
const sent = () => invoke.mock.calls.map((c) => [c[0], (c as unknown[])[1]]);
const pdf = (id: string) => file(id, { media_type: 'application/pdf' });

describe('saving an item’s files', () => {
  it('sends nothing when nothing changed', async () => {
    await saveFiles('item', openedFiles({ files: [file('a')], main_photo: 'a' }));
    expect(sent()).toEqual([]);
  });

  it('unlinks, links, describes and then sets the main photo, in that order', async () => {
    let draft = addFiles(openedFiles({ files: [file('a'), pdf('r')], main_photo: 'a' }), [pdf('m'), file('n')], {
      uploaded: true,
    });
    draft = chooseMain(setInfo(removeFile(draft, 'r'), 'm', { kind: '说明书', caption: '中文版' }), 'n');
    answers.detach_file = { files: [file('a')], main_photo: 'a' } satisfies ItemFiles;
    answers.attach_files = { files: [file('a'), pdf('m'), file('n')], main_photo: 'a' } satisfies ItemFiles;
    await saveFiles('item', draft);
    expect(sent()).toEqual([
      ['detach_file', { item_id: 'item', file_id: 'r' }],
      ['attach_files', { item_id: 'item', file_ids: ['m', 'n'] }],
      ['set_file_info', { file_id: 'm', kind: '说明书', caption: '中文版' }],
      ['set_main_photo', { item_id: 'item', file_id: 'n' }],
    ]);
  });

  it('leaves the main photo to the core when its answer already names the one wanted', async () => {
    const draft = addFiles(noFiles(), [pdf('r'), file('a')], { uploaded: true });
    answers.attach_files = { files: [pdf('r'), file('a')], main_photo: 'a' } satisfies ItemFiles;
    await saveFiles('new', draft);
    expect(sent()).toEqual([['attach_files', { item_id: 'new', file_ids: ['r', 'a'] }]]);
  });

  it('stops at the first refusal, and once measured again sends only what is left', async () => {
    let draft = addFiles(openedFiles({ files: [], main_photo: null }), [file('a'), file('b')], { uploaded: true });
    draft = chooseMain(setInfo(draft, 'a', { caption: '正面' }), 'b');
    answers.attach_files = { files: [file('a'), file('b')], main_photo: 'a' } satisfies ItemFiles;
    answers.set_file_info = new Error('应用已锁定');
    await expect(saveFiles('item', draft)).rejects.toBe('应用已锁定');
    expect(sent().map((c) => c[0])).toEqual(['attach_files', 'set_file_info']);

    // The core holds both now, the caption unsent.
    answers.get_item_files = { files: [file('a'), file('b')], main_photo: 'a' } satisfies ItemFiles;
    const again = await measuredAgain('item', draft);
    expect(again.uploaded).toEqual([]);
    answers.set_file_info = file('a', { caption: '正面' });
    invoke.mockClear();
    await saveFiles('item', again);
    expect(sent()).toEqual([
      ['set_file_info', { file_id: 'a', kind: '照片', caption: '正面' }],
      ['set_main_photo', { item_id: 'item', file_id: 'b' }],
    ]);
  });
});
