import { ChevronLeft, ChevronRight, X } from 'lucide-preact';
import { useRef } from 'preact/hooks';
import { isImage, stepPhoto } from '../fileDraft';
import type { FileRecord } from '../types';
import { pictureAddress } from '../upload';
import { useModalFocus, wrapTab } from './modalFocus';

// Larger than any screen's side needs; the core scales nothing up.
const LARGEST_PX = 4096;

interface Props {
  files: readonly FileRecord[];
  id: string;
  onMove: (id: string) => void;
  onClose: () => void;
}

/** One of the item's photos over the whole window: Escape closes it, the arrow keys go through the others. */
export function PhotoViewer({ files, id, onMove, onClose }: Props) {
  const panel = useRef<HTMLDivElement>(null);
  const closeButton = useRef<HTMLButtonElement>(null);
  useModalFocus(panel, closeButton);
  const photos = files.filter(isImage);
  const at = photos.findIndex((f) => f.id === id);
  const photo = photos[at];
  if (!photo) return null;
  const px = Math.min(LARGEST_PX, Math.max(window.innerWidth, window.innerHeight) * (window.devicePixelRatio || 1));
  const step = (by: number) => onMove(stepPhoto(files, id, by));

  // Every key stays here: the editor under it would take Escape as its own close.
  const onKeyDown = (e: KeyboardEvent) => {
    e.stopPropagation();
    if (e.key === 'Escape') {
      e.preventDefault();
      onClose();
    } else if (e.key === 'ArrowLeft' || e.key === 'ArrowRight') {
      e.preventDefault();
      step(e.key === 'ArrowLeft' ? -1 : 1);
    } else if (e.key === 'Tab' && panel.current) {
      wrapTab(e, panel.current);
    }
  };
  const label = photo.caption || photo.name;
  return (
    <div className="viewer-backdrop" onClick={(e) => e.target === e.currentTarget && onClose()}>
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-label="查看照片"
        tabIndex={-1}
        className="viewer"
        onKeyDown={onKeyDown}
      >
        <img className="viewer-picture" src={pictureAddress(photo.id, px)} alt={label} />
        <div className="viewer-bar">
          {/* At either end the buttons stay focusable and do nothing: a disabled one would drop the focus. */}
          <button
            type="button"
            className="viewer-button"
            aria-label="上一张"
            aria-disabled={at === 0}
            onClick={() => step(-1)}
          >
            <ChevronLeft size={20} />
          </button>
          <span className="viewer-caption" title={label}>
            {label}
          </span>
          <span className="viewer-count">
            {at + 1} / {photos.length}
          </span>
          <button
            type="button"
            className="viewer-button"
            aria-label="下一张"
            aria-disabled={at === photos.length - 1}
            onClick={() => step(1)}
          >
            <ChevronRight size={20} />
          </button>
          <button ref={closeButton} type="button" className="viewer-button" aria-label="关闭查看" onClick={onClose}>
            <X size={20} />
          </button>
        </div>
      </div>
    </div>
  );
}
