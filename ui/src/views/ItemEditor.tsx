import { X } from 'lucide-preact';
import type { ComponentChildren, CSSProperties, TargetedEvent } from 'preact';
import { useRef } from 'preact/hooks';
import { CATEGORIES, DEFAULT_CATEGORY, DEFAULT_STATUS, STATUSES, optionsWith, parsePrice, parseQuantity } from '../rules';
import type { ItemForm, TextKey } from '../types';
import { useModalFocus, wrapTab } from './modalFocus';
import { NumberInput } from './NumberInput';
import { Select } from './Select';
import { accentFill, fieldStyle } from './styles';

// Text fields, number and date fields and lists share one height: WebKitGTK
// draws its native lists and date fields taller than a text field with the same padding.
const lineStyle: CSSProperties = { ...fieldStyle, height: '40px' };
// Without vertical padding WebKitGTK keeps a list's text clear of its bottom edge.
const listStyle: CSSProperties = { ...lineStyle, paddingTop: 0, paddingBottom: 0 };
const pairStyle: CSSProperties = { display: 'grid', gridTemplateColumns: 'repeat(2, minmax(0, 1fr))', gap: '12px' };
const buttonStyle: CSSProperties = { padding: '8px 20px', borderRadius: '8px', cursor: 'pointer' };

interface Props {
  title: string;
  form: ItemForm;
  onChange: (form: ItemForm) => void;
  onClose: () => void;
  onSave: () => void;
}

function Labelled({ label, children }: { label: string; children: ComponentChildren }) {
  return (
    <label style={{ display: 'block' }}>
      <span style={{ display: 'block', fontSize: '12px', color: 'var(--text-secondary)', marginBottom: '4px' }}>{label}</span>
      {children}
    </label>
  );
}

export function ItemEditor({ title, form, onChange, onClose, onSave }: Props) {
  const panel = useRef<HTMLDivElement>(null);
  const nameField = useRef<HTMLInputElement>(null);
  useModalFocus(panel, nameField);

  const onKeyDown = (e: KeyboardEvent) => {
    // While an input method composes, Enter and Escape belong to it.
    if (e.isComposing || e.keyCode === 229) return;
    if (e.key === 'Escape') {
      e.preventDefault();
      onClose();
    } else if (e.key === 'Enter' && e.target instanceof HTMLInputElement) {
      e.preventDefault();
      onSave();
    } else if (e.key === 'Tab' && panel.current) {
      wrapTab(e, panel.current);
    }
  };

  const set = <K extends keyof ItemForm>(key: K, value: ItemForm[K]) => onChange({ ...form, [key]: value });
  const text = (key: TextKey) =>
    (e: TargetedEvent<HTMLInputElement | HTMLTextAreaElement>) =>
      set(key, e.currentTarget.value);
  const category = form.category || DEFAULT_CATEGORY;
  const status = form.status || DEFAULT_STATUS;

  return (
    <div
      style={{
        position: 'fixed',
        inset: 0,
        background: 'rgba(0,0,0,0.4)',
        zIndex: 100,
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
      }}
    >
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-label={title}
        tabIndex={-1}
        onKeyDown={onKeyDown}
        style={{
          background: 'var(--bg-primary)',
          borderRadius: '16px',
          padding: '24px',
          width: '440px',
          maxHeight: '80vh',
          overflowY: 'auto',
          border: '1px solid var(--border)',
        }}
      >
        <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginBottom: '16px' }}>
          <h3 style={{ fontSize: '17px', fontWeight: 700 }}>{title}</h3>
          <button
            type="button"
            aria-label="关闭"
            onClick={onClose}
            style={{ display: 'flex', padding: 0, border: 'none', background: 'none', cursor: 'pointer', color: 'var(--text-primary)' }}
          >
            <X size={20} />
          </button>
        </div>
        <div style={{ display: 'flex', flexDirection: 'column', gap: '12px' }}>
          <input ref={nameField} placeholder="物品名称 *" value={form.name ?? ''} onInput={text('name')} style={lineStyle} />
          <div style={pairStyle}>
            <Select
              value={category}
              options={optionsWith(CATEGORIES, category)}
              onChange={(v) => set('category', v)}
              style={listStyle}
            />
            <Select value={status} options={optionsWith(STATUSES, status)} onChange={(v) => set('status', v)} style={listStyle} />
          </div>
          <input placeholder="存放位置" value={form.location ?? ''} onInput={text('location')} style={lineStyle} />
          <div style={pairStyle}>
            <NumberInput
              placeholder="数量"
              min={1}
              value={form.quantity ?? 1}
              onText={(t) => set('quantity', parseQuantity(t))}
              style={lineStyle}
            />
            <NumberInput
              placeholder="购买价格"
              step={0.01}
              value={form.purchase_price ?? undefined}
              onText={(t) => set('purchase_price', parsePrice(t))}
              style={lineStyle}
            />
          </div>
          <div style={pairStyle}>
            <Labelled label="购买日期">
              <input type="date" value={form.purchase_date ?? ''} onInput={text('purchase_date')} style={lineStyle} />
            </Labelled>
            <Labelled label="保修截止">
              <input type="date" value={form.warranty_date ?? ''} onInput={text('warranty_date')} style={lineStyle} />
            </Labelled>
          </div>
          <textarea
            placeholder="备注"
            rows={3}
            value={form.notes ?? ''}
            onInput={text('notes')}
            style={{ ...fieldStyle, resize: 'vertical' }}
          />
        </div>
        <div style={{ display: 'flex', justifyContent: 'flex-end', gap: '8px', marginTop: '16px' }}>
          <button
            type="button"
            onClick={onClose}
            style={{ ...buttonStyle, border: '1px solid var(--border)', background: 'transparent', color: 'var(--text-primary)' }}
          >
            取消
          </button>
          <button
            type="button"
            // The second click of a double click is not a second save.
            onClick={(e) => e.detail <= 1 && onSave()}
            style={{ ...buttonStyle, ...accentFill, fontWeight: 600 }}
          >
            保存
          </button>
        </div>
      </div>
    </div>
  );
}
