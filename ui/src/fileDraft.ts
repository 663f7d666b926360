import type { FileKind, FileRecord, ItemFiles } from './types';

/**
 * The editor's files: what it shows, with kinds and captions as edited, and what
 * the item held when the editor opened. Nothing reaches the item before "保存";
 * "取消" leaves it as it was and drops the uploads that no item came to hold.
 */
export interface FileDraft {
  files: FileRecord[];
  mainPhoto: string | null;
  opened: ItemFiles;
  /** Every file as it came, opened or added, to tell an edited kind or caption. */
  came: FileRecord[];
  /** Uploaded while this editor was open: held by no item until saved. */
  uploaded: string[];
  /** Tells this editor's files from the next one's, for an upload that finishes late. */
  session: number;
  /** The names of uploads the core dropped when it locked, to say so. */
  dropped: string[];
}

/** Shown large and fit to be the main photo: what has a picture of its own. */
export const isImage = (file: FileRecord) => file.media_type.startsWith('image/');
export const isPdf = (file: FileRecord) => file.media_type === 'application/pdf';

let sessions = 0;

export function openedFiles(held: ItemFiles): FileDraft {
  return {
    files: held.files,
    mainPhoto: held.main_photo,
    opened: held,
    came: held.files,
    uploaded: [],
    session: ++sessions,
    dropped: [],
  };
}

export const noFiles = (): FileDraft => openedFiles({ files: [], main_photo: null });

/** Adds what is not there yet, in order; the first image becomes the main photo when there is none. */
export function addFiles(
  draft: FileDraft,
  records: readonly FileRecord[],
  { uploaded }: { uploaded: boolean },
): FileDraft {
  const have = new Set(draft.files.map((f) => f.id));
  const fresh = records.filter((r) => !have.has(r.id) && (have.add(r.id), true));
  if (fresh.length === 0) return draft;
  const files = [...draft.files, ...fresh];
  return {
    ...draft,
    files,
    mainPhoto: draft.mainPhoto ?? files.find(isImage)?.id ?? null,
    came: [...draft.came, ...fresh],
    uploaded: uploaded ? [...draft.uploaded, ...fresh.map((f) => f.id)] : draft.uploaded,
  };
}

/** Takes a file off the item; the main photo passes to the first image left. */
export function removeFile(draft: FileDraft, id: string): FileDraft {
  const files = draft.files.filter((f) => f.id !== id);
  const mainPhoto = draft.mainPhoto === id ? (files.find(isImage)?.id ?? null) : draft.mainPhoto;
  return { ...draft, files, mainPhoto, uploaded: draft.uploaded.filter((u) => u !== id) };
}

/**
 * The core drops every upload no item holds when it locks: the editor, kept over
 * the lock, takes them off too and remembers their names to say so.
 */
export function withoutUploads(draft: FileDraft): FileDraft {
  const gone = draft.files.filter((f) => draft.uploaded.includes(f.id));
  if (gone.length === 0) return draft;
  const left = gone.reduce((d, f) => removeFile(d, f.id), draft);
  return { ...left, dropped: [...draft.dropped, ...gone.map((f) => f.name)] };
}

export function setInfo(draft: FileDraft, id: string, info: { kind?: FileKind; caption?: string }): FileDraft {
  return { ...draft, files: draft.files.map((f) => (f.id === id ? { ...f, ...info } : f)) };
}

export function chooseMain(draft: FileDraft, id: string): FileDraft {
  const file = draft.files.find((f) => f.id === id);
  return file && isImage(file) ? { ...draft, mainPhoto: id } : draft;
}

/** What saving has to tell the core, in the order it is told. */
export interface FileChanges {
  detach: string[];
  attach: string[];
  info: { file_id: string; kind: FileKind; caption: string }[];
  /** The main photo wanted; set when the core's answer to the rest names another. */
  main: string | null;
}

/**
 * The changes from the files the item held. A kind or caption is sent when it
 * differs from the record the file came with, so an upload left as it came costs no call.
 */
export function fileChanges(draft: FileDraft): FileChanges {
  const before = new Set(draft.opened.files.map((f) => f.id));
  const came = new Map(draft.came.map((f) => [f.id, f]));
  const now = new Set(draft.files.map((f) => f.id));
  const info = draft.files.flatMap((f) => {
    const was = came.get(f.id);
    return was && was.kind === f.kind && was.caption === f.caption
      ? []
      : [{ file_id: f.id, kind: f.kind, caption: f.caption }];
  });
  return {
    detach: draft.opened.files.filter((f) => !now.has(f.id)).map((f) => f.id),
    attach: draft.files.filter((f) => !before.has(f.id)).map((f) => f.id),
    info,
    main: draft.mainPhoto,
  };
}

export function hasFileChanges(draft: FileDraft): boolean {
  const c = fileChanges(draft);
  return c.detach.length + c.attach.length + c.info.length > 0 || draft.mainPhoto !== draft.opened.main_photo;
}

/** The photo `step` places after (or before) `id` among the images, staying at either end. */
export function stepPhoto(files: readonly FileRecord[], id: string, step: number): string {
  const photos = files.filter(isImage);
  const at = photos.findIndex((f) => f.id === id);
  if (at < 0) return id;
  return photos[Math.min(photos.length - 1, Math.max(0, at + step))].id;
}

// Items named beside a stored file before the rest are only counted.
const NAMED_HOLDERS = 2;

/** The items a stored file is with, as one line: a few by name, the rest counted. */
export function holdersText(ids: readonly string[], names: ReadonlyMap<string, string>): string {
  if (ids.length === 0) return '未用于任何物品';
  const named = ids.slice(0, NAMED_HOLDERS).map((id) => `「${names.get(id) ?? '未知物品'}」`);
  return ids.length > NAMED_HOLDERS ? `用于${named.join('')}等 ${ids.length} 件物品` : `用于${named.join('')}`;
}
