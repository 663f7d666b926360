import { Plus, Search } from 'lucide-preact';
import type { CSSProperties } from 'preact';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { createItem, deleteItem, getItems, updateItem } from '../api';
import { useAlive } from '../hooks';
import { usePreferences } from '../preferences';
import { STATUSES, categoryOptions, filterItems } from '../rules';
import { useStore } from '../store';
import type { Item, ItemForm } from '../types';
import { ItemEditor } from './ItemEditor';
import { ItemRows } from './ItemRows';

// One explicit height for the search field and both lists: WebKitGTK draws its
// native lists taller than a text field with the same padding.
const controlStyle: CSSProperties = {
  height: '36px',
  borderRadius: '8px',
  border: '1px solid var(--border)',
  background: 'var(--bg-secondary)',
  color: 'var(--text-primary)',
  fontSize: '14px',
};
// The height fixes the lists' size; without vertical padding WebKitGTK keeps
// their text clear of the bottom edge.
const listControlStyle: CSSProperties = { ...controlStyle, padding: '0 12px' };


export function ItemsView() {
  const store = useStore();
  const alive = useAlive();
  const prefs = usePreferences();
  const scroller = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const [items, setItems] = useState<Item[]>([]);
  const [search, setSearch] = useState('');
  const [category, setCategory] = useState('');
  const [status, setStatus] = useState('');
  const [editing, setEditing] = useState<Item | null>(null);
  const [editorOpen, setEditorOpen] = useState(false);
  const [form, setForm] = useState<ItemForm>({});

  // Guards against a second save or delete while the first is still out.
  const saving = useRef(false);
  const deleting = useRef(false);

  const load = () =>
    getItems().then(
      (list) => alive.current && setItems(list),
      (e) => alive.current && store.setError(String(e)),
    );
  useEffect(() => void load(), []);

  const shown = useMemo(() => filterItems(items, { search, category, status }), [items, search, category, status]);
  const categories = useMemo(() => categoryOptions(items), [items]);

  const openNew = () => {
    setEditing(null);
    // An empty preference would leave the list showing "其他" while sending nothing of the kind.
    setForm({ quantity: 1, status: '在用', category: prefs.default_category || '其他' });
    setEditorOpen(true);
  };
  const openEdit = (item: Item) => {
    setEditing(item);
    setForm({
      name: item.name,
      category: item.category,
      location: item.location,
      quantity: item.quantity,
      purchase_date: item.purchase_date,
      purchase_price: item.purchase_price,
      warranty_date: item.warranty_date,
      notes: item.notes,
      status: item.status,
    });
    setEditorOpen(true);
  };

  const save = async () => {
    if (saving.current) return;
    if (!form.name) {
      store.setError('请输入物品名称');
      return;
    }
    saving.current = true;
    try {
      if (editing) await updateItem({ ...form, id: editing.id });
      else await createItem(form);
      if (!alive.current) return;
      setEditorOpen(false);
      void load();
    } catch (e) {
      if (alive.current) store.setError(String(e));
    } finally {
      saving.current = false;
    }
  };

  // Until the list is read again, the rows on screen include the one being
  // deleted; a click meant for it must not fall through to another.
  const remove = async (item: Item) => {
    if (deleting.current) return;
    deleting.current = true;
    try {
      await deleteItem(item.id);
      if (alive.current) await load();
    } catch (e) {
      if (alive.current) store.setError(String(e));
    } finally {
      deleting.current = false;
    }
  };

  return (
    <div ref={scroller} style={{ position: 'relative', height: '100%', overflowY: 'auto', padding: '24px' }}>
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginBottom: '16px' }}>
        <h2 style={{ fontSize: '20px', fontWeight: 700 }}>物品清单</h2>
        <button
          type="button"
          onClick={openNew}
          style={{
            display: 'flex',
            alignItems: 'center',
            gap: '6px',
            padding: '8px 16px',
            borderRadius: '8px',
            border: 'none',
            background: 'var(--accent)',
            color: '#fff',
            fontWeight: 600,
            cursor: 'pointer',
          }}
        >
          <Plus size={16} color="#fff" /> 添加物品
        </button>
      </div>
      <div style={{ display: 'flex', gap: '8px', marginBottom: '16px' }}>
        <div style={{ position: 'relative', flex: 1, display: 'flex' }}>
          <Search
            size={16}
            color="var(--text-secondary)"
            style={{ position: 'absolute', left: '10px', top: '50%', transform: 'translateY(-50%)' }}
          />
          <input
            type="text"
            placeholder="搜索物品..."
            value={search}
            onInput={(e) => setSearch(e.currentTarget.value)}
            style={{ ...controlStyle, width: '100%', padding: '8px 8px 8px 32px' }}
          />
        </div>
        <select value={category} onChange={(e) => setCategory(e.currentTarget.value)} style={listControlStyle}>
          <option value="">全部分类</option>
          {categories.map((c) => (
            <option key={c} value={c}>
              {c}
            </option>
          ))}
        </select>
        <select value={status} onChange={(e) => setStatus(e.currentTarget.value)} style={listControlStyle}>
          <option value="">全部状态</option>
          {STATUSES.map((s) => (
            <option key={s} value={s}>
              {s}
            </option>
          ))}
        </select>
      </div>
      {shown.length === 0 ? (
        <div style={{ textAlign: 'center', padding: '60px', color: 'var(--text-secondary)' }}>暂无物品</div>
      ) : (
        <ItemRows
          items={shown}
          currency={prefs.currency_symbol}
          scroller={scroller}
          list={list}
          onEdit={openEdit}
          onDelete={(item) => void remove(item)}
        />
      )}
      {editorOpen && (
        <ItemEditor
          title={editing ? '编辑物品' : '添加物品'}
          form={form}
          onChange={setForm}
          onClose={() => setEditorOpen(false)}
          onSave={() => void save()}
        />
      )}
    </div>
  );
}
