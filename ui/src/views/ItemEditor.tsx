import { X } from 'lucide-preact';
import type { ComponentChildren, CSSProperties, TargetedEvent } from 'preact';
import { CATEGORIES, STATUSES, parsePrice, parseQuantity } from '../rules';
import type { ItemForm } from '../types';
import { NumberInput } from './NumberInput';
import { fieldStyle } from './styles';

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
  const set = <K extends keyof ItemForm>(key: K, value: ItemForm[K]) => onChange({ ...form, [key]: value });
  const text = (key: 'name' | 'location' | 'purchase_date' | 'warranty_date' | 'notes' | 'category' | 'status') =>
    (e: TargetedEvent<HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement>) =>
      set(key, e.currentTarget.value);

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
        role="dialog"
        aria-label={title}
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
          <input placeholder="物品名称 *" value={form.name ?? ''} onInput={text('name')} style={fieldStyle} />
          <div style={pairStyle}>
            <select value={form.category || '其他'} onChange={text('category')} style={fieldStyle}>
              {CATEGORIES.map((c) => (
                <option key={c} value={c}>
                  {c}
                </option>
              ))}
            </select>
            <select value={form.status || '在用'} onChange={text('status')} style={fieldStyle}>
              {STATUSES.map((s) => (
                <option key={s} value={s}>
                  {s}
                </option>
              ))}
            </select>
          </div>
          <input placeholder="存放位置" value={form.location ?? ''} onInput={text('location')} style={fieldStyle} />
          <div style={pairStyle}>
            <NumberInput
              placeholder="数量"
              min={1}
              value={form.quantity ?? 1}
              onText={(t) => set('quantity', parseQuantity(t))}
              style={fieldStyle}
            />
            <NumberInput
              placeholder="购买价格"
              step={0.01}
              value={form.purchase_price ?? undefined}
              onText={(t) => set('purchase_price', parsePrice(t))}
              style={fieldStyle}
            />
          </div>
          <div style={pairStyle}>
            <Labelled label="购买日期">
              <input type="date" value={form.purchase_date ?? ''} onInput={text('purchase_date')} style={fieldStyle} />
            </Labelled>
            <Labelled label="保修截止">
              <input type="date" value={form.warranty_date ?? ''} onInput={text('warranty_date')} style={fieldStyle} />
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
            onClick={onSave}
            style={{ ...buttonStyle, border: 'none', background: 'var(--accent)', color: '#fff', fontWeight: 600 }}
          >
            保存
          </button>
        </div>
      </div>
    </div>
  );
}
