import { useLayoutEffect, useMemo, useState } from 'preact/hooks';
import { discardPending, getItemFiles } from '../api';
import { settle, useCall } from '../calls';
import { addFiles, openedFiles, removeFile } from '../fileDraft';
import { useStore } from '../store';
import type { FileRecord, Item } from '../types';
import type { EditorFiles } from './ItemEditor';

/**
 * The files part of the items page's editor, kept in the store's draft like
 * the fields: read when an item opens, changed only there until saved, and
 * the uploads no item came to hold dropped when they are taken off or the
 * editor is closed without saving.
 */
export function useEditorFiles(items: readonly Item[], open: (file: FileRecord) => void) {
  const store = useStore();
  const { call } = useCall();
  const [readError, setReadError] = useState<string | null>(null);
  const draft = store.draft.value;

  /** Fills in the files of the item being edited, unless another editor has opened meanwhile. */
  const readFiles = (id: string) => {
    setReadError(null);
    void call(
      getItemFiles(id),
      (held) => {
        const d = store.draft.value;
        if (d?.mode === 'edit' && d.item.id === id && d.files === null)
          store.setDraft({ ...d, files: openedFiles(held) });
      },
      { quiet: true },
    ).then((ok) => ok || setReadError('无法读取此物品的照片与文件'));
  };
  // An editor kept over a lock may not have had its files yet.
  useLayoutEffect(() => {
    const d = store.draft.value;
    if (d?.mode === 'edit' && d.files === null) readFiles(d.item.id);
  }, []);

  const change: EditorFiles['change'] = (how) => {
    const d = store.draft.value;
    if (d?.files) store.setDraft({ ...d, files: how(d.files) });
  };
  const drop = (ids: string[]) => ids.length > 0 && void settle(discardPending(ids));
  // Read from the store when the answer comes: the editor it was sent from may have gone.
  const session = draft?.files?.session ?? 0;
  const adopt = (record: FileRecord) => {
    const d = store.draft.value;
    if (d?.files?.session === session) store.setDraft({ ...d, files: addFiles(d.files, [record], { uploaded: true }) });
    else drop([record.id]);
  };

  const itemNames = useMemo(() => new Map(items.map((i) => [i.id, i.name])), [items]);
  const files: EditorFiles = {
    draft: draft?.files ?? null,
    readError,
    itemNames,
    change,
    remove: (file) => {
      if (store.draft.value?.files?.uploaded.includes(file.id)) drop([file.id]);
      change((d) => removeFile(d, file.id));
    },
    open,
    adopt,
  };
  const closeEditor = () => {
    drop(store.draft.value?.files?.uploaded ?? []);
    store.setDraft(null);
  };
  return { files, readFiles, closeEditor };
}
