import { beforeEach, describe, expect, it, vi } from 'vitest';
import { onCoreLocked } from './api';
import { file } from './files.fixture';
import {
  MAX_FILE_BYTES,
  pastedName,
  refusalBeforeSending,
  thumbAddress,
  type UploadRequest,
  uploadAddress,
  uploadFile,
} from './upload';

beforeEach(() => {
  vi.stubGlobal('window', new EventTarget());
});

/** Stands in for XMLHttpRequest: the test decides what the server answers and when. */
class FakeRequest implements UploadRequest {
  status = 0;
  responseText = '';
  sent: { method: string; url: string; body?: ArrayBuffer } | null = null;
  upload: UploadRequest['upload'] = { onprogress: null };
  onload: UploadRequest['onload'] = null;
  onerror: UploadRequest['onerror'] = null;
  onabort: UploadRequest['onabort'] = null;
  open(method: string, url: string) {
    this.sent = { method, url };
  }
  send(body: ArrayBuffer) {
    this.sent!.body = body;
    this.arrived();
  }
  private arrived = () => {};
  /** Resolves once the bytes have been read and sent. */
  whenSent = new Promise<void>((r) => {
    this.arrived = r;
  });
  abort() {
    this.onabort?.(new Event('abort') as ProgressEvent);
  }
  answer(status: number, text: string) {
    this.status = status;
    this.responseText = text;
    this.onload?.(new Event('load') as ProgressEvent);
  }
}

async function start(name = '收据 2024.pdf', onProgress?: (f: number) => void) {
  const request = new FakeRequest();
  const upload = uploadFile(new Blob(['%PDF-1.4']), name, onProgress, () => request);
  await request.whenSent;
  return { request, upload };
}

describe('uploading a file', () => {
  it('posts the bytes as they are to the upload address, its name encoded', async () => {
    const { request } = await start('收据 #1&2.pdf');
    expect([request.sent!.method, request.sent!.url]).toEqual(['POST', uploadAddress('收据 #1&2.pdf')]);
    expect(new TextDecoder().decode(request.sent!.body)).toBe('%PDF-1.4');
    expect(new URL(request.sent!.url, 'http://x').searchParams.get('name')).toBe('收据 #1&2.pdf');
  });

  it('resolves with the core’s record and reports the part sent when known', async () => {
    const seen: number[] = [];
    const { request, upload } = await start('a.pdf', (f) => seen.push(f));
    request.upload.onprogress!({ lengthComputable: false, loaded: 10, total: 0 } as ProgressEvent);
    request.upload.onprogress!({ lengthComputable: true, loaded: 25, total: 100 } as ProgressEvent);
    const record = file('f1', { media_type: 'application/pdf' });
    request.answer(200, JSON.stringify({ ok: record }));
    await expect(upload.done).resolves.toEqual(record);
    expect(seen).toEqual([0.25]);
  });

  it.each([
    [
      'the core’s refusal naming the file, as it is',
      200,
      '{"error":"「收据 2024.pdf」已损坏，无法读取（xref）"}',
      '「收据 2024.pdf」已损坏，无法读取（xref）',
    ],
    [
      'the core’s refusal without the name, named',
      200,
      '{"error":"文件已损坏"}',
      '未能添加「收据 2024.pdf」：文件已损坏',
    ],
    [
      'a refusal from before the core',
      413,
      'request body over 64 MB',
      '未能添加「收据 2024.pdf」：上传失败（HTTP 413）',
    ],
    ['an envelope without a record', 200, '{}', '未能添加「收据 2024.pdf」：上传失败（HTTP 200）'],
  ])('rejects with %s', async (_, status, text, error) => {
    const { request, upload } = await start();
    request.answer(status, text);
    await expect(upload.done).rejects.toBe(error);
  });

  it('rejects naming the file when the connection breaks or the upload is stopped', async () => {
    const broken = await start();
    broken.request.onerror!(new Event('error') as ProgressEvent);
    await expect(broken.upload.done).rejects.toBe('未能添加「收据 2024.pdf」：上传中断');
    const stopped = await start();
    stopped.upload.abort();
    await expect(stopped.upload.done).rejects.toBe('未能添加「收据 2024.pdf」：已取消');
  });

  it('sends nothing when stopped while the bytes are still being read', async () => {
    const request = new FakeRequest();
    const upload = uploadFile(new Blob(['x']), 'a.jpg', undefined, () => request);
    upload.abort();
    await expect(upload.done).rejects.toBe('未能添加「a.jpg」：已取消');
    expect(request.sent).toBeNull();
  });

  it('announces a locked core as a command’s answer does', async () => {
    const locked = vi.fn();
    const stop = onCoreLocked(locked);
    const { request, upload } = await start();
    request.answer(403, '{"error":"应用已锁定"}');
    await expect(upload.done).rejects.toBe('未能添加「收据 2024.pdf」：应用已锁定');
    expect(locked).toHaveBeenCalledOnce();
    stop();
  });
});

describe('what is refused before sending', () => {
  it.each([
    [0, '「x.jpg」是空文件'],
    [1, null],
    [MAX_FILE_BYTES, null],
    [MAX_FILE_BYTES + 1, '「x.jpg」超过 50 MB，未添加'],
  ])('a file of %i bytes: %s', (size, refusal) => {
    expect(refusalBeforeSending({ name: 'x.jpg', size })).toBe(refusal);
  });
});

describe('addresses and names', () => {
  it.each([
    [40, 1, 80],
    [40, 2, 160],
    [40, 1.25, 100],
    [56, 1.1, 124],
  ])('a picture shown at %i px on a screen of density %d is asked at %i px', (shown, ratio, px) => {
    expect(thumbAddress('f/1', shown, ratio)).toBe(`/files/f%2F1/thumb?px=${px}`);
  });

  it.each([
    ['image/png', '粘贴的图片-20260305-090703.png'],
    ['image/jpeg', '粘贴的图片-20260305-090703.jpg'],
    ['', '粘贴的图片-20260305-090703.png'],
  ])('a pasted %s is named for the time it came', (type, name) => {
    expect(pastedName(type, new Date(2026, 2, 5, 9, 7, 3))).toBe(name);
  });
});
