import { useEffect, useRef, useState } from 'preact/hooks';
import { listStoredFiles } from '../api';
import { useCall } from '../calls';
import { holdersText, isImage } from '../fileDraft';
import type { FileRecord, StoredFile } from '../types';
import { useModalFocus, wrapTab } from './modalFocus';
import { Thumb } from './Thumb';

// The side of a listed file's picture, in CSS pixels (the class thumb-pick).
const PICK_THUMB = 40;

interface Props {
  /** Files the editor has already: not offered again. */
  have: ReadonlySet<string>;
  itemNames: ReadonlyMap<string, string>;
  onAdd: (files: FileRecord[]) => void;
  onClose: () => void;
}

/** "添加已有文件": a stored receipt or manual linked to one more item, not stored again. */
export function StoredFilesPicker({ have, itemNames, onAdd, onClose }: Props) {
  const { call } = useCall();
  const panel = useRef<HTMLDivElement>(null);
  const closeButton = useRef<HTMLButtonElement>(null);
  useModalFocus(panel, closeButton);
  const [stored, setStored] = useState<StoredFile[] | null>(null);
  const [chosen, setChosen] = useState<ReadonlySet<string>>(new Set());
  useEffect(() => void call(listStoredFiles(), setStored), []);
  const offered = stored?.filter((f) => !have.has(f.id)) ?? [];
  const toggle = (id: string) => {
    const next = new Set(chosen);
    if (!next.delete(id)) next.add(id);
    setChosen(next);
  };
  const onKeyDown = (e: KeyboardEvent) => {
    e.stopPropagation();
    if (e.key === 'Escape') {
      e.preventDefault();
      onClose();
    } else if (e.key === 'Tab' && panel.current) {
      wrapTab(e, panel.current);
    }
  };
  return (
    <div className="modal-backdrop picker-backdrop" onClick={(e) => e.target === e.currentTarget && onClose()}>
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-label="添加已有文件"
        tabIndex={-1}
        className="modal picker"
        onKeyDown={onKeyDown}
      >
        <h3>添加已有文件</h3>
        {stored === null ? (
          <p className="files-note">正在读取…</p>
        ) : offered.length === 0 ? (
          <p className="files-note">没有可添加的文件</p>
        ) : (
          <ul className="picker-list">
            {offered.map((f) => (
              <li key={f.id}>
                <label className="picker-entry">
                  <input type="checkbox" checked={chosen.has(f.id)} onChange={() => toggle(f.id)} />
                  <Thumb id={f.id} size={PICK_THUMB} alt="" className="thumb-pick" document={!isImage(f)} />
                  <span className="files-info">
                    <span className="files-name" title={f.name}>
                      {f.kind} · {f.caption || f.name}
                    </span>
                    <span className="files-note">{holdersText(f.item_ids, itemNames)}</span>
                  </span>
                </label>
              </li>
            ))}
          </ul>
        )}
        <div className="modal-actions">
          <button ref={closeButton} type="button" className="files-button" onClick={onClose}>
            取消
          </button>
          <button
            type="button"
            className="files-button files-primary"
            disabled={chosen.size === 0}
            onClick={() => onAdd(offered.filter((f) => chosen.has(f.id)).map(({ item_ids: _, ...record }) => record))}
          >
            添加所选
          </button>
        </div>
      </div>
    </div>
  );
}
