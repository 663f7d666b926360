import { announceIfLocked } from './api';
import type { FileRecord } from './types';

/** The largest file the core stores; a larger one is refused before any of it is sent. */
export const MAX_FILE_BYTES = 50 * 1024 * 1024;

/** The text of a file not added for a reason the core did not give: its name first, as the core's own texts have it. */
export const refusalText = (name: string, why: string) => `未能添加「${name}」：${why}`;

/**
 * Why a file is refused before it is sent, in the core's own words, or null when
 * the core is to judge it. Its content is the core's to recognise; its size is
 * known here without reading a byte, and 200 MB need not cross to be turned away.
 */
export function refusalBeforeSending(file: { name: string; size: number }): string | null {
  if (file.size === 0) return `「${file.name}」是空文件`;
  if (file.size > MAX_FILE_BYTES) return `「${file.name}」超过 50 MB，未添加`;
  return null;
}

export const uploadAddress = (name: string) => `/files/upload?name=${encodeURIComponent(name)}`;

/** A file's picture, its longest side `px` device pixels, orientation applied; a document's first page. */
export const pictureAddress = (id: string, px: number) => `/files/${encodeURIComponent(id)}/thumb?px=${Math.ceil(px)}`;

/** The picture of a thumbnail `cssPixels` wide on screen, asked at twice the screen's density. */
export const thumbAddress = (id: string, cssPixels: number, pixelRatio: number) =>
  pictureAddress(id, cssPixels * 2 * pixelRatio);

export const originalAddress = (id: string) => `/files/${encodeURIComponent(id)}/original`;

/**
 * A pasted picture comes named "image.png" or not at all: it is named for the time
 * it was pasted, so that two of them can be told apart in the editor.
 */
export function pastedName(type: string, now: Date): string {
  const ext = type.split('/')[1]?.replace(/[^a-z0-9]/g, '') || 'png';
  const two = (n: number) => String(n).padStart(2, '0');
  const day = `${now.getFullYear()}${two(now.getMonth() + 1)}${two(now.getDate())}`;
  const time = `${two(now.getHours())}${two(now.getMinutes())}${two(now.getSeconds())}`;
  return `粘贴的图片-${day}-${time}.${ext === 'jpeg' ? 'jpg' : ext}`;
}

/** The part of XMLHttpRequest an upload uses, so that a test can stand in for it. */
export interface UploadRequest {
  open(method: string, url: string): void;
  send(body: ArrayBuffer): void;
  abort(): void;
  readonly status: number;
  readonly responseText: string;
  upload: { onprogress: ((e: ProgressEvent) => void) | null };
  onload: ((e: ProgressEvent) => void) | null;
  onerror: ((e: ProgressEvent) => void) | null;
  onabort: ((e: ProgressEvent) => void) | null;
}

/** The answer's data, or its error: the envelope's, or what the HTTP status says when there is none. */
function answerOf<T>(request: UploadRequest): { ok: T } | { error: string } {
  try {
    const answer = JSON.parse(request.responseText) as { ok?: T; error?: string };
    if (typeof answer.error === 'string') return { error: answer.error };
    if (answer.ok !== undefined && request.status === 200) return { ok: answer.ok };
  } catch {
    // Not an envelope: a refusal from before the core, such as an over-long body.
  }
  return { error: `上传失败（HTTP ${request.status}）` };
}

/**
 * Posts the bytes as they are. They are read into the page first, off its
 * thread, so that the page goes on answering meanwhile: WebKitGTK hands the
 * window's own scheme no body for a request that sends a file itself, only
 * bytes in memory. `onProgress` hears the part sent (0 to 1) whenever the
 * browser knows it. Rejects with the reason as a text: the core's own, or
 * what became of the connection.
 */
export function sendBytes<T>(
  url: string,
  body: Blob,
  onProgress?: (fraction: number) => void,
  makeRequest: () => UploadRequest = () => new XMLHttpRequest(),
): { done: Promise<T>; abort: () => void } {
  const request = makeRequest();
  const done = new Promise<T>((resolve, reject) => {
    request.upload.onprogress = (e) => {
      if (e.lengthComputable && e.total > 0) onProgress?.(e.loaded / e.total);
    };
    request.onload = () => {
      const answer = answerOf<T>(request);
      if ('ok' in answer) return resolve(answer.ok);
      announceIfLocked(answer.error);
      reject(answer.error);
    };
    request.onerror = () => reject('上传中断');
    request.onabort = () => reject('已取消');
    body.arrayBuffer().then(
      (bytes) => {
        if (stopped) return reject('已取消');
        request.open('POST', url);
        request.send(bytes);
      },
      () => reject('无法读取文件'),
    );
  });
  let stopped = false;
  const abort = () => {
    stopped = true;
    request.abort();
  };
  return { done, abort };
}

/** Sends a file to be stored, held by no item yet; rejects with a text naming the file and why. */
export function uploadFile(
  file: Blob,
  name: string,
  onProgress?: (fraction: number) => void,
  makeRequest?: () => UploadRequest,
): { done: Promise<FileRecord>; abort: () => void } {
  const sent = sendBytes<FileRecord>(uploadAddress(name), file, onProgress, makeRequest);
  // The core's own refusals name the file already.
  const named = (why: unknown) =>
    Promise.reject(String(why).includes(name) ? String(why) : refusalText(name, String(why)));
  return { done: sent.done.catch(named), abort: sent.abort };
}
