import type { CSSProperties } from 'preact';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { BulkField } from '../api';
import { CATEGORIES, STATUSES } from '../rules';
import { Select } from './Select';
import { accentFill, dangerFill, fieldFrame } from './styles';

interface Props {
  count: number;
  onChange: (field: BulkField, value: string) => void;
  onDelete: () => void;
  onClear: () => void;
  style: CSSProperties;
}

const button: CSSProperties = { ...fieldFrame, padding: '0 12px', height: '32px', cursor: 'pointer', fontSize: '13px' };
const input: CSSProperties = { ...fieldFrame, padding: '0 8px', height: '32px', fontSize: '13px' };

const LABELS: Record<BulkField, string> = { location: '修改位置', category: '修改分类', status: '修改状态' };

/** What can be done to every selected item at once; a change asks for its new value first. */
export function BulkBar({ count, onChange, onDelete, onClear, style }: Props) {
  const [editing, setEditing] = useState<{ field: BulkField; value: string } | null>(null);
  const start = (field: BulkField) =>
    setEditing({ field, value: field === 'category' ? CATEGORIES[0] : field === 'status' ? STATUSES[0] : '' });
  const apply = () => {
    if (!editing) return;
    onChange(editing.field, editing.value);
    setEditing(null);
  };
  const set = (value: string) => setEditing((e) => e && { ...e, value });
  // Focused in the same frame as the click: `autofocus` waits for a later rendering step, and
  // the first key typed right after the click would go to the button instead.
  const field = useRef<HTMLInputElement>(null);
  useLayoutEffect(() => field.current?.focus(), [editing?.field]);

  return (
    <div role="toolbar" aria-label="批量操作" style={{ display: 'flex', alignItems: 'center', gap: '8px', ...style }}>
      <span style={{ fontWeight: 600, marginRight: '4px' }}>已选 {count} 项</span>
      {editing === null ? (
        <>
          {(Object.keys(LABELS) as BulkField[]).map((field) => (
            <button key={field} type="button" onClick={() => start(field)} style={button}>
              {LABELS[field]}
            </button>
          ))}
          <button type="button" onClick={onDelete} style={{ ...button, ...dangerFill }}>
            删除
          </button>
          <button type="button" onClick={onClear} style={button}>
            取消选择
          </button>
        </>
      ) : (
        <form
          style={{ display: 'flex', alignItems: 'center', gap: '8px' }}
          onSubmit={(e) => {
            e.preventDefault();
            apply();
          }}
        >
          {editing.field === 'location' ? (
            <input
              type="text"
              aria-label="新位置"
              placeholder="新位置"
              value={editing.value}
              onInput={(e) => set(e.currentTarget.value)}
              ref={field}
              style={input}
            />
          ) : (
            <Select
              label={editing.field === 'category' ? '新分类' : '新状态'}
              value={editing.value}
              options={editing.field === 'category' ? CATEGORIES : STATUSES}
              onChange={set}
              style={input}
            />
          )}
          <button type="submit" style={{ ...button, ...accentFill }}>
            {LABELS[editing.field]}
          </button>
          <button type="button" onClick={() => setEditing(null)} style={button}>
            取消
          </button>
        </form>
      )}
    </div>
  );
}
