import type { ImportSummary } from './types';
import { sendBytes } from './upload';

/** Everything, photos and files included, as one ZIP the window's save dialog takes. */
export const EXPORT_ZIP_ADDRESS = '/files/export.zip';
const IMPORT_ZIP_ADDRESS = '/files/import';

export interface ZipImportSummary extends ImportSummary {
  files_added: number;
  links_added: number;
}

/** A ZIP is known by its first bytes, whatever its name says. */
export async function isZip(file: Blob): Promise<boolean> {
  const head = new Uint8Array(await file.slice(0, 4).arrayBuffer());
  return head.length === 4 && head[0] === 0x50 && head[1] === 0x4b && head[2] === 0x03 && head[3] === 0x04;
}

/** Sends the archive's bytes to the core, which checks it whole before it changes anything. */
export function importZip(file: Blob): Promise<ZipImportSummary> {
  return sendBytes<ZipImportSummary>(IMPORT_ZIP_ADDRESS, file).done.catch((why) => {
    const text = String(why);
    return Promise.reject(text.startsWith('无法导入') ? text : `无法导入 ZIP 文件: ${text}`);
  });
}

export const zipSummaryText = (s: ZipImportSummary) =>
  `导入完成：新增 ${s.added} 项，更新 ${s.updated} 项，未变 ${s.unchanged} 项；新增文件 ${s.files_added} 个，关联 ${s.links_added} 处`;

/** Starts the export as a download: the window asks where to save it, a browser saves it. */
export function downloadEverything() {
  const link = document.createElement('a');
  link.href = EXPORT_ZIP_ADDRESS;
  link.download = '';
  link.click();
}
