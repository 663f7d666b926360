import { Pencil, Trash2 } from 'lucide-preact';
import type { RefObject } from 'preact';
import { useLayoutEffect, useState } from 'preact/hooks';
import { formatMoney, statusColor } from '../rules';
import type { SearchIndex } from '../search';
import type { Item } from '../types';
import { Marked } from './Marked';
import { Thumb } from './Thumb';

// The side of a row's main photo, in CSS pixels (the class thumb-row); it fits the row's two lines.
const ROW_THUMB = 40;

// Every row has the same height: its two text lines have fixed line boxes and
// never wrap. 12 + 21 + 4 + 18 + 12 px plus the 1 px border twice, and the 8 px gap.
const ROW_HEIGHT = 69;
const GAP = 8;
const PITCH = ROW_HEIGHT + GAP;
// Rows drawn beyond each edge of the visible part, so fast scrolling shows no blank.
const OVERSCAN = 8;

interface Viewport {
  top: number; // scroll offset of the visible part, measured from the list's top
  height: number;
}

function readViewport(scroller: HTMLElement, list: HTMLElement): Viewport {
  return { top: scroller.scrollTop - list.offsetTop, height: scroller.clientHeight };
}

interface Props {
  items: Item[];
  /** The search words, marked where they match. */
  words: readonly string[];
  index: SearchIndex;
  /** The ids of the rows ticked. */
  selected: ReadonlySet<string>;
  /** A row's box clicked; with Shift held, for a range. */
  onSelect: (item: Item, range: boolean) => void;
  /** Put before every price; may be empty. */
  currency: string;
  /** The main photo's file id of each item that has one. */
  photos: ReadonlyMap<string, string>;
  /** The scrolling ancestor; it must be the list's offset parent. */
  scroller: RefObject<HTMLElement | null>;
  list: RefObject<HTMLDivElement | null>;
  onEdit: (item: Item) => void;
  onDelete: (item: Item) => void;
}

/**
 * The list of rows, drawing only those in and near the visible part of the
 * scroller, so that ten thousand items cost no more per keystroke than fifty.
 */
export function ItemRows({ items, words, index, selected, onSelect, currency, photos, scroller, list, onEdit, onDelete }: Props) {
  const [viewport, setViewport] = useState<Viewport>({ top: 0, height: 1200 });

  useLayoutEffect(() => {
    const s = scroller.current;
    const l = list.current;
    if (!s || !l) return;
    const update = () => {
      const next = readViewport(s, l);
      setViewport((prev) => (prev.top === next.top && prev.height === next.height ? prev : next));
    };
    update();
    s.addEventListener('scroll', update, { passive: true });
    const resize = new ResizeObserver(update);
    resize.observe(s);
    return () => {
      s.removeEventListener('scroll', update);
      resize.disconnect();
    };
  }, []);

  // A shorter list may have clamped the scroll offset: read it again after drawing.
  useLayoutEffect(() => {
    const s = scroller.current;
    const l = list.current;
    if (!s || !l) return;
    const next = readViewport(s, l);
    if (next.top !== viewport.top || next.height !== viewport.height) setViewport(next);
  }, [items]);

  const first = Math.max(0, Math.floor(viewport.top / PITCH) - OVERSCAN);
  const last = Math.min(items.length, Math.ceil((viewport.top + viewport.height) / PITCH) + OVERSCAN);
  const rows = [];
  for (let i = first; i < last; i++) {
    rows.push(
      <Row
        key={items[i].id}
        item={items[i]}
        words={words}
        index={index}
        selected={selected.has(items[i].id)}
        onSelect={onSelect}
        currency={currency}
        photo={photos.get(items[i].id)}
        top={i * PITCH}
        onEdit={onEdit}
        onDelete={onDelete}
      />,
    );
  }

  return (
    <div ref={list} role="list" style={{ position: 'relative', height: `${items.length * PITCH - GAP}px` }}>
      {rows}
    </div>
  );
}

const lineStyle = { whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' } as const;
const partGap = { marginLeft: '12px' } as const;
const iconButton = {
  display: 'flex',
  padding: 0,
  border: 'none',
  background: 'none',
  cursor: 'pointer',
} as const;

interface RowProps {
  item: Item;
  words: readonly string[];
  index: SearchIndex;
  selected: boolean;
  onSelect: (item: Item, range: boolean) => void;
  currency: string;
  photo: string | undefined;
  top: number;
  onEdit: (item: Item) => void;
  onDelete: (item: Item) => void;
}

function Row({ item, words, index, selected, onSelect, currency, photo, top, onEdit, onDelete }: RowProps) {
  const price = item.purchase_price ?? 0;
  // The category and the location are searched, so the search marks them.
  const details = [
    { text: item.category, searched: true },
    item.location !== '' && { lead: '📍 ', text: item.location, searched: true },
    { text: `×${item.quantity}` },
    price > 0 && { text: `${currency}${formatMoney(price)}` },
  ].filter((part) => part !== false);
  return (
    <div
      role="listitem"
      style={{
        position: 'absolute',
        top: `${top}px`,
        left: 0,
        right: 0,
        height: `${ROW_HEIGHT}px`,
        display: 'flex',
        alignItems: 'center',
        gap: '12px',
        padding: '12px 16px',
        borderRadius: '10px',
        background: 'var(--bg-secondary)',
        border: `1px solid ${selected ? 'var(--accent)' : 'var(--border)'}`,
      }}
    >
      <input
        type="checkbox"
        aria-label={`选择「${item.name}」`}
        checked={selected}
        onClick={(e) => onSelect(item, e.shiftKey)}
        style={{ flexShrink: 0, width: '16px', height: '16px', accentColor: 'var(--accent)', cursor: 'pointer' }}
      />
      {photo !== undefined && <Thumb key={photo} id={photo} size={ROW_THUMB} alt={`「${item.name}」的主图`} className="thumb-row" />}
      <div style={{ flex: 1, minWidth: 0 }}>
        {/* Both lines end in "…" when too long; the title shows them whole on hover. */}
        <div
          title={item.name}
          style={{ ...lineStyle, height: '21px', lineHeight: '21px', fontWeight: 600, marginBottom: '4px' }}
        >
          <Marked text={item.name} words={words} index={index} />
        </div>
        {/* A plain block, not a flex row, so that an overlong line ends in "…". */}
        <div
          title={details.map((p) => (p.lead ?? '') + p.text).join('  ')}
          style={{ ...lineStyle, height: '18px', lineHeight: '18px', fontSize: '12px', color: 'var(--text-secondary)' }}
        >
          {details.map((part, i) => (
            <span key={i} style={i > 0 ? partGap : undefined}>
              {part.lead}
              {part.searched ? <Marked text={part.text} words={words} index={index} /> : part.text}
            </span>
          ))}
        </div>
      </div>
      <span
        style={{
          flexShrink: 0,
          padding: '2px 10px',
          borderRadius: '12px',
          fontSize: '12px',
          fontWeight: 600,
          color: 'var(--on-fill)',
          background: statusColor(item.status),
        }}
      >
        {item.status}
      </span>
      <button
        type="button"
        aria-label="编辑"
        onClick={() => onEdit(item)}
        style={{ ...iconButton, color: 'var(--text-secondary)' }}
      >
        <Pencil size={16} />
      </button>
      <button
        type="button"
        aria-label="删除"
        // After a delete the next row moves up under the pointer: the second
        // click of a double click must not take it too.
        onClick={(e) => e.detail <= 1 && onDelete(item)}
        style={{ ...iconButton, color: 'var(--danger)' }}
      >
        <Trash2 size={16} />
      </button>
    </div>
  );
}
