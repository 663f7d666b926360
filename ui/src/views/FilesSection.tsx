import { FileUp, ImagePlus, Link2, X } from 'lucide-preact';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { type FileDraft, isImage, isPdf } from '../fileDraft';
import { FILE_KINDS, type FileKind, type FileRecord } from '../types';
import { Thumb } from './Thumb';
import type { Sending, Uploads } from './useUploads';

/** The side of an entry's picture, in CSS pixels (the class thumb-entry). */
const ENTRY_THUMB = 56;

interface Props {
  /** Null while the item's files are being read, or when they could not be. */
  draft: FileDraft | null;
  readError: string | null;
  uploads: Uploads;
  onRemove: (file: FileRecord) => void;
  onView: (id: string) => void;
  onOpen: (file: FileRecord) => void;
  onLinkStored: () => void;
  onChooseMain: (id: string) => void;
  onInfo: (id: string, info: { kind?: FileKind; caption?: string }) => void;
}

const hasFiles = (e: DragEvent) => e.dataTransfer?.types.includes('Files') ?? false;

/** The editor's "照片与文件": every file as a picture with its kind and caption, and the ways to add more. */
export function FilesSection({
  draft,
  readError,
  uploads,
  onRemove,
  onView,
  onOpen,
  onLinkStored,
  onChooseMain,
  onInfo,
}: Props) {
  const chooser = useRef<HTMLInputElement>(null);
  const region = useRef<HTMLElement>(null);
  // Files pasted or chosen while the fields above are in sight: what becomes of them is brought into sight too.
  const news = uploads.sending.length + uploads.refusals.length;
  useLayoutEffect(() => {
    if (news > 0) region.current?.scrollIntoView({ block: 'nearest' });
  }, [news]);
  const [over, setOver] = useState(false);
  const ready = draft !== null;

  const onDragOver = (e: DragEvent) => {
    if (!ready || !hasFiles(e)) return;
    e.preventDefault();
    if (e.dataTransfer) e.dataTransfer.dropEffect = 'copy';
    setOver(true);
  };
  const onDragLeave = (e: DragEvent) => {
    if (!(e.currentTarget as Node).contains(e.relatedTarget as Node | null)) setOver(false);
  };
  const onDrop = (e: DragEvent) => {
    setOver(false);
    if (!ready || !hasFiles(e)) return;
    e.preventDefault();
    uploads.add(e.dataTransfer?.files ?? []);
  };

  const empty = ready && draft.files.length === 0 && uploads.sending.length === 0;
  return (
    <section
      ref={region}
      aria-label="照片与文件"
      className={over ? 'files-section files-over' : 'files-section'}
      onDragOver={onDragOver}
      onDragLeave={onDragLeave}
      onDrop={onDrop}
    >
      <div className="files-head">
        <h4>照片与文件</h4>
        <button type="button" className="files-button" disabled={!ready} onClick={() => chooser.current?.click()}>
          <ImagePlus size={16} /> 添加照片或文件
        </button>
        <button type="button" className="files-button" disabled={!ready} onClick={onLinkStored}>
          <Link2 size={16} /> 添加已有文件
        </button>
        {/* No accept list: what a file is, the core reads from its content, whatever its name says. */}
        <input
          ref={chooser}
          type="file"
          multiple
          aria-label="选择照片或文件"
          tabIndex={-1}
          className="visually-hidden"
          onChange={(e) => {
            const input = e.currentTarget;
            uploads.add([...(input.files ?? [])]);
            // The same file chosen again is a new choice.
            input.value = '';
          }}
        />
      </div>
      {ready && draft.dropped.length > 0 && (
        <p role="status" className="files-refusals">
          锁定时已丢弃尚未保存的文件：{draft.dropped.map((name) => `「${name}」`).join('')}，请重新添加
        </p>
      )}
      {uploads.refusals.length > 0 && (
        <ul role="alert" className="files-refusals">
          {uploads.refusals.map((text) => (
            <li key={text}>{text}</li>
          ))}
        </ul>
      )}
      {!ready ? (
        <p className="files-note">{readError ?? '正在读取…'}</p>
      ) : empty ? (
        <p className="files-note">可将文件拖到这里，或粘贴图片（Ctrl+V）</p>
      ) : (
        <ul className="files-list">
          {draft.files.map((file) => (
            <FileEntry
              key={file.id}
              file={file}
              main={file.id === draft.mainPhoto}
              onView={onView}
              onOpen={onOpen}
              onRemove={onRemove}
              onChooseMain={onChooseMain}
              onInfo={onInfo}
            />
          ))}
          {uploads.sending.map((s) => (
            <SendingEntry key={s.key} sending={s} />
          ))}
        </ul>
      )}
    </section>
  );
}

interface EntryProps {
  file: FileRecord;
  main: boolean;
  onView: (id: string) => void;
  onOpen: (file: FileRecord) => void;
  onRemove: (file: FileRecord) => void;
  onChooseMain: (id: string) => void;
  onInfo: (id: string, info: { kind?: FileKind; caption?: string }) => void;
}

function FileEntry({ file, main, onView, onOpen, onRemove, onChooseMain, onInfo }: EntryProps) {
  const image = isImage(file);
  const picture = (
    <Thumb id={file.id} size={ENTRY_THUMB} alt={file.caption || file.name} className="thumb-entry" document={!image} />
  );
  return (
    <li className="files-entry" aria-label={file.name}>
      {image ? (
        <button
          type="button"
          className="files-picture"
          aria-label={`查看「${file.name}」`}
          onClick={() => onView(file.id)}
        >
          {picture}
        </button>
      ) : (
        picture
      )}
      <div className="files-info">
        <div className="files-name" title={file.name}>
          {main && <span className="files-badge">主图</span>}
          {file.name}
        </div>
        <div className="files-fields">
          <select
            aria-label={`「${file.name}」的类型`}
            value={file.kind}
            onChange={(e) => onInfo(file.id, { kind: e.currentTarget.value as FileKind })}
          >
            {FILE_KINDS.map((kind) => (
              <option key={kind} value={kind}>
                {kind}
              </option>
            ))}
          </select>
          <input
            aria-label={`「${file.name}」的说明`}
            placeholder="说明（可选）"
            value={file.caption}
            onInput={(e) => onInfo(file.id, { caption: e.currentTarget.value })}
          />
        </div>
      </div>
      <div className="files-actions">
        {image && !main && (
          <button type="button" className="link-button" onClick={() => onChooseMain(file.id)}>
            设为主图
          </button>
        )}
        {isPdf(file) && (
          <button type="button" className="link-button" onClick={() => onOpen(file)}>
            打开
          </button>
        )}
        <button
          type="button"
          className="files-remove"
          aria-label={`移除「${file.name}」`}
          onClick={() => onRemove(file)}
        >
          <X size={16} />
        </button>
      </div>
    </li>
  );
}

function SendingEntry({ sending: { name, queued, slow, fraction } }: { sending: Sending }) {
  return (
    <li className="files-entry files-sending" aria-label={name} aria-busy="true">
      <span className="thumb thumb-entry thumb-missing">
        <FileUp size={24} />
      </span>
      <div className="files-info">
        <div className="files-name" title={name}>
          {name}
        </div>
        <div className="files-note">{queued ? '等待上传' : '正在上传'}</div>
        {slow && (
          <progress aria-label={`上传「${name}」`} max={1} {...(fraction === null ? {} : { value: fraction })} />
        )}
      </div>
    </li>
  );
}
