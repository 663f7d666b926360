import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { FileRecord } from '../types';
import { pastedName, refusalBeforeSending, uploadFile } from '../upload';

/** An upload shown in the editor; the progress bar shows once it has taken longer than this. */
export const SLOW_UPLOAD_MS = 300;

export interface Sending {
  key: number;
  name: string;
  /** Part sent, 0 to 1, once the browser says; null while unknown. */
  fraction: number | null;
  /** Past SLOW_UPLOAD_MS: the bar shows. */
  slow: boolean;
  /** Still waiting for those before it. */
  queued: boolean;
}

/**
 * A file to send and the name it goes by. A picture pasted from the clipboard comes
 * as "image.png" or nameless; a file copied in a file manager keeps its own name.
 */
function named(file: File, pasted: boolean): { file: File; name: string } {
  const generic = file.name === '' || (pasted && /^image\.\w+$/.test(file.name));
  return { file, name: generic ? pastedName(file.type, new Date()) : file.name };
}

/**
 * The editor's uploads, sent one after another in the order given. Each
 * answer goes to `adopt`, which outlives the editor: an upload that finishes
 * after the editor was closed is not lost track of. Refusals stay listed until
 * the next files are given.
 */
export function useUploads(adopt: (record: FileRecord) => void) {
  const [sending, setSending] = useState<Sending[]>([]);
  const [refusals, setRefusals] = useState<string[]>([]);
  const chain = useRef<Promise<void>>(Promise.resolve());
  const nextKey = useRef(0);
  const gone = useRef(false);
  useLayoutEffect(() => {
    gone.current = false;
    return () => {
      gone.current = true;
    };
  }, []);
  const change = (key: number, part: Partial<Sending> | null) => {
    if (gone.current) return;
    setSending((list) =>
      part === null ? list.filter((s) => s.key !== key) : list.map((s) => (s.key === key ? { ...s, ...part } : s)),
    );
  };
  const refuse = (text: string) => !gone.current && setRefusals((list) => [...list, text]);

  const send = (key: number, file: File, name: string) => async () => {
    change(key, { queued: false });
    const timer = setTimeout(() => change(key, { slow: true }), SLOW_UPLOAD_MS);
    try {
      adopt(await uploadFile(file, name, (fraction) => change(key, { fraction })).done);
    } catch (e) {
      refuse(String(e));
    } finally {
      clearTimeout(timer);
      change(key, null);
    }
  };

  /** Sends each file the core may accept; `pasted` for what came from the clipboard. */
  const add = (files: Iterable<File>, { pasted = false } = {}) => {
    setRefusals([]);
    const fresh: Sending[] = [];
    for (const given of files) {
      const { file, name } = named(given, pasted);
      const refusal = refusalBeforeSending({ name, size: file.size });
      if (refusal !== null) {
        refuse(refusal);
        continue;
      }
      const key = nextKey.current++;
      fresh.push({ key, name, fraction: null, slow: false, queued: true });
      chain.current = chain.current.then(send(key, file, name));
    }
    setSending((list) => [...list, ...fresh]);
  };

  /** Resolves once every file given so far has its answer. */
  const settled = () => chain.current;
  return { sending, refusals, add, settled };
}

export type Uploads = ReturnType<typeof useUploads>;
