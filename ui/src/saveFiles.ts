import { attachFiles, detachFile, getItemFiles, setFileInfo, setMainPhoto } from './api';
import { type FileDraft, fileChanges } from './fileDraft';
import type { ItemFiles } from './types';

/**
 * Tells the core what the editor changed about a saved item's files: unlinks
 * first, links the new ones in the order they were added, then kinds and
 * captions, and the main photo last, when the core's answer names another.
 */
export async function saveFiles(itemId: string, draft: FileDraft): Promise<void> {
  const changes = fileChanges(draft);
  let mainNow = draft.opened.main_photo;
  const heard = (held: ItemFiles) => {
    mainNow = held.main_photo;
  };
  for (const id of changes.detach) heard(await detachFile(itemId, id));
  if (changes.attach.length > 0) heard(await attachFiles(itemId, changes.attach));
  for (const { file_id, kind, caption } of changes.info) await setFileInfo(file_id, kind, caption);
  if (changes.main !== null && changes.main !== mainNow) await setMainPhoto(itemId, changes.main);
}

/**
 * After a save that went part of the way: the same wishes, measured again from
 * what the item now holds, so that saving once more sends only what is left.
 */
export async function measuredAgain(itemId: string, draft: FileDraft): Promise<FileDraft> {
  const held = await getItemFiles(itemId);
  const holds = new Set(held.files.map((f) => f.id));
  return {
    ...draft,
    opened: held,
    came: [...draft.came, ...held.files],
    uploaded: draft.uploaded.filter((id) => !holds.has(id)),
  };
}
