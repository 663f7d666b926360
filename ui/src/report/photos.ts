/**
 * The pictures a report shows of each item: its main photo, its other photos and
 * the receipts and warranty cards kept with it, as the core's scaled thumbnails.
 */
import { invoke } from '../api';

export interface FileRecord {
  id: string;
  kind: string;
  caption: string;
  name: string;
  media_type: string;
  width: number;
  height: number;
}

export interface ItemPictures {
  main: string | null;
  photos: string[];
  papers: { id: string; kind: string }[];
}

/** Thumbnails, never originals: a page of a thousand items holds no photo at its full size. */
export const thumbUrl = (id: string, px: number) => `/files/${encodeURIComponent(id)}/thumb?px=${px}`;

/** The longest side asked for, in device pixels: about 300 per inch at the size printed. */
export const MAIN_PX = 720;
export const SMALL_PX = 240;

/** Beyond these the block says how many more there are, so that it stays within a page. */
export const MAX_PHOTOS = 6;
export const MAX_PAPERS = 6;

/** The kinds of paper an insurer asks for beside the photos. */
const PAPER_KINDS = new Set(['收据', '保修卡']);

const getMainPhotos = () => invoke<Record<string, string>>('get_main_photos');
const getItemFiles = (itemId: string) =>
  invoke<{ files: FileRecord[]; main_photo: string | null }>('get_item_files', { item_id: itemId });

/**
 * Each listed item's pictures, asked for item by item for those that have any.
 * `progress` hears how many of them are read. Without the file commands (a core
 * that keeps no files) the answer is no pictures for anyone.
 */
export async function readPictures(
  ids: readonly string[],
  progress: (done: number, of: number) => void,
  stopped: () => boolean,
): Promise<Map<string, ItemPictures>> {
  const out = new Map<string, ItemPictures>();
  let mains: Record<string, string>;
  try {
    mains = await getMainPhotos();
  } catch {
    return out;
  }
  const wanted = ids.filter((id) => id in mains);
  // A few at a time: the answers come back in order, and the window keeps drawing in between.
  const AT_ONCE = 8;
  let done = 0;
  for (let at = 0; at < wanted.length && !stopped(); at += AT_ONCE) {
    const batch = wanted.slice(at, at + AT_ONCE);
    const answers = await Promise.all(batch.map((id) => getItemFiles(id).catch(() => null)));
    batch.forEach((id, k) => {
      const answer = answers[k];
      const main = answer?.main_photo ?? mains[id] ?? null;
      const files = answer?.files ?? [];
      out.set(id, {
        main,
        photos: files.filter((f) => f.kind === '照片' && f.id !== main).map((f) => f.id),
        papers: files.filter((f) => PAPER_KINDS.has(f.kind)).map((f) => ({ id: f.id, kind: f.kind })),
      });
    });
    done += batch.length;
    progress(done, wanted.length);
  }
  return out;
}
