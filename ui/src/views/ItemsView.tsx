import { FileSpreadsheet, FileText, Plus, Search } from 'lucide-preact';
import type { CSSProperties } from 'preact';
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import {
  type BulkField,
  createItem,
  deleteItems,
  getItems,
  getMainPhotos,
  getPageState,
  openFileExternally,
  restoreItems,
  setPageState,
  updateItem,
  updateItems,
} from '../api';
import { settle, useCall } from '../calls';
import { CSV_FILE_NAME, CSV_TYPE, itemsCsv } from '../csv/writeCsv';
import { download, useDownloadOutcome } from '../download';
import { type EditorDraft, type NumberTexts, editDraft, hasChanges, newDraft } from '../itemCheck';
import { measuredAgain, saveFiles } from '../saveFiles';
import { useStore } from '../store';
import { usePreferences } from '../preferences';
import { CATEGORIES, DEFAULT_CATEGORY, DEFAULT_STATUS, STATUSES, categoryOptions, shownItems, suggestions } from '../rules';
import { SearchIndex, searchWords } from '../search';
import { DEFAULT_SORT, parseSort, type SortChoice, sortOrder, sortText } from '../sorting';
import { type Item, type ItemForm, formOf } from '../types';
import { ItemEditor } from './ItemEditor';
import { ItemRows } from './ItemRows';
import { Select } from './Select';
import { BulkBar } from './BulkBar';
import { SortControl } from './SortControl';
import { UndoNotice } from './UndoNotice';
import { useEditorFiles } from './useEditorFiles';
import { WARRANTY_FILTERS, type WarrantyFilter, todayNumber } from '../warranty';
import { accentFill, fieldFrame, secondaryActionStyle } from './styles';

// One explicit height for the search field and both lists: WebKitGTK draws its
// native lists taller than a text field with the same padding.
const controlStyle: CSSProperties = { ...fieldFrame, height: '36px', fontSize: '14px' };
// The height fixes the lists' size; without vertical padding WebKitGTK keeps
// their text clear of the bottom edge.
const listControlStyle: CSSProperties = { ...controlStyle, padding: '0 12px' };
const squareControlStyle: CSSProperties = {
  ...controlStyle,
  width: '36px',
  flexShrink: 0,
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'center',
  cursor: 'pointer',
};

/** Where the list's order is remembered between starts. */
const SORT_KEY = 'items_sort';
// Slices of the search keys' making between frames, while nobody searches yet.
const INDEX_SLICE_MS = 8;


export function ItemsView() {
  const { call } = useCall();
  const prefs = usePreferences();
  // Where the export goes is the window's to say; only a failure is worth telling here.
  useDownloadOutcome();
  const scroller = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const [items, setItems] = useState<Item[]>([]);
  const [search, setSearch] = useState('');
  const [category, setCategory] = useState('');
  const [status, setStatus] = useState('');
  const [warranty, setWarranty] = useState<WarrantyFilter>('');
  const [withoutPhoto, setWithoutPhoto] = useState(false);
  // Each item with a photo: its main photo's file id.
  const [photos, setPhotos] = useState<ReadonlyMap<string, string>>(new Map());
  const [sort, setSort] = useState<SortChoice>(DEFAULT_SORT);
  const sortChosen = useRef(false);
  const store = useStore();
  const editor = store.draft.value;
  const setEditor = store.setDraft;
  const { files: editorFiles, readFiles, closeEditor } = useEditorFiles(items, (file) => void call(openFileExternally(file.id)));
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  // Where a Shift+click range starts: the row last clicked on its own.
  const anchor = useRef<string | null>(null);
  // The last deletion, while it can be taken back; a new key restarts its time.
  const [undo, setUndo] = useState<{ key: number; text: string; items: Item[] } | null>(null);

  // Guards against a second save or delete while the first is still out.
  const saving = useRef(false);
  const deleting = useRef(false);

  // Asked together and shown together, so that no row's text moves aside for a photo
  // arriving after it; without the photos the list is still whole.
  const load = () => {
    const answer = getItems();
    const mainPhotos = getMainPhotos().catch(() => ({}));
    return call(answer, async (loaded) => {
      setPhotos(new Map(Object.entries(await mainPhotos)));
      setItems(loaded);
      // Asked for from another page: open it once it is here.
      const wanted = store.itemToOpen.value;
      store.itemToOpen.value = null;
      const item = wanted === null ? undefined : loaded.find((i) => i.id === wanted);
      if (item) openEdit(item);
    });
  };
  // Asked before the empty view is first drawn, not after: the list's answer
  // is the slowest thing on the way to rows on screen. The remembered order is
  // asked first, so that it is there before the list and rows are sorted once.
  useLayoutEffect(() => {
    void call(
      getPageState(),
      (state) => {
        if (!sortChosen.current) setSort(parseSort(state[SORT_KEY]));
      },
      { quiet: true },
    );
    void load();
  }, []);

  const chooseSort = (next: SortChoice) => {
    sortChosen.current = true;
    setSort(next);
    // Remembered as well as it can be: a read-only folder keeps the order for this run only.
    void call(setPageState(SORT_KEY, sortText(next)), undefined, { quiet: true });
  };

  const order = useMemo(() => sortOrder(items, sort), [items, sort]);
  const index = useMemo(() => new SearchIndex(items), [items]);
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout>;
    const step = () => {
      if (!index.advance(INDEX_SLICE_MS)) timer = setTimeout(step, 0);
    };
    timer = setTimeout(step, 0);
    return () => clearTimeout(timer);
  }, [index]);
  const words = useMemo(() => searchWords(search), [search]);
  const shown = useMemo(
    () => shownItems(items, order, index, { words, category, status, warranty, today: todayNumber(), withoutPhoto, photos }),
    [items, order, index, words, category, status, warranty, withoutPhoto, photos],
  );
  const categories = useMemo(() => categoryOptions(items), [items]);
  const typed = useMemo(
    () => ({
      categories: suggestions(CATEGORIES, categories),
      locations: suggestions([], items.map((item) => item.location)),
    }),
    [items, categories],
  );
  // A new search or filter shows its matches from the first: the field stays in
  // sight above the rows, so typing into it no longer scrolls the page back up.
  const filtered = useRef(false);
  useLayoutEffect(() => {
    if (filtered.current && scroller.current) scroller.current.scrollTop = 0;
    filtered.current = true;
  }, [words, category, status, warranty, withoutPhoto]);

  // Opened before the stored preferences came, the form would start in the fallback category.
  const openNew = async () => {
    const { default_category } = await prefs.read();
    // An empty preference would leave the list showing "其他" while sending nothing of the kind.
    const form = { quantity: 1, status: DEFAULT_STATUS, category: default_category || DEFAULT_CATEGORY };
    setEditor(newDraft(form));
  };
  const openEdit = (item: Item) => {
    const form = formOf(item);
    setEditor(editDraft(item, form));
    readFiles(item.id);
  };
  // Read from the store at the time, not from this drawing: two changes may come before the next one.
  const editForm = (form: ItemForm) => store.draft.value && setEditor({ ...store.draft.value, form });
  const editTexts = (texts: NumberTexts) => store.draft.value && setEditor({ ...store.draft.value, texts });

  // The editor as it is now, not as last drawn: uploads may have finished since the click.
  const save = async (req: ItemForm) => {
    const draft = store.draft.value;
    if (saving.current || !draft) return;
    saving.current = true;
    const answer =
      draft.mode === 'edit' ? updateItem({ ...req, id: draft.item.id }).then(() => ({ ...draft.item, ...req })) : createItem(req);
    await call(answer, async (item) => {
      if (draft.files === null || (await settle(saveFiles(item.id, draft.files), undefined, store.reportError))) {
        setEditor(null);
      } else {
        // The item is saved; what is left of its files is offered again, so that saving once more sends only that.
        await settle(
          measuredAgain(item.id, draft.files),
          (files) => setEditor({ ...editDraft(item, draft.form), texts: draft.texts, files } satisfies EditorDraft),
          () => setEditor(null),
        );
      }
      return load();
    });
    saving.current = false;
  };

  // Until the list is read again, the rows on screen include the ones being
  // deleted; a click meant for them must not fall through to another.
  const remove = async (doomed: Item[]) => {
    if (deleting.current || doomed.length === 0) return;
    deleting.current = true;
    await call(deleteItems(doomed.map((i) => i.id)), (back) => {
      if (back.length > 0) {
        const text = back.length === 1 ? `已删除「${back[0].name}」` : `已删除 ${back.length} 件物品`;
        setUndo((u) => ({ key: (u?.key ?? 0) + 1, text, items: back }));
      }
      setSelected(new Set());
      return load();
    });
    deleting.current = false;
  };
  const takeBack = async () => {
    if (!undo || deleting.current) return;
    deleting.current = true;
    setUndo(null);
    await call(restoreItems(undo.items), load);
    deleting.current = false;
  };

  // What is ticked among what is shown: a ticked row hidden by a filter is left out of every action.
  const chosen = useMemo(() => shown.filter((i) => selected.has(i.id)), [shown, selected]);
  const select = (item: Item, range: boolean) => {
    const from = range && anchor.current !== null ? shown.findIndex((i) => i.id === anchor.current) : -1;
    const next = new Set(selected);
    if (from >= 0) {
      const to = shown.indexOf(item);
      for (let k = Math.min(from, to); k <= Math.max(from, to); k++) next.add(shown[k].id);
    } else {
      if (next.has(item.id)) next.delete(item.id);
      else next.add(item.id);
      anchor.current = item.id;
    }
    setSelected(next);
  };
  const clearSelection = () => {
    setSelected(new Set());
    anchor.current = null;
  };
  const changeAll = (field: BulkField, value: string) =>
    void call(updateItems(chosen.map((i) => i.id), field, value), load);
  useLayoutEffect(() => {
    if (selected.size === 0 || editor !== null) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') clearSelection();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [selected, editor === null]);
  const selectAllKey = (e: KeyboardEvent) => {
    if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'a') {
      e.preventDefault();
      setSelected(new Set(shown.map((i) => i.id)));
    }
  };

  const searchField = useRef<HTMLInputElement>(null);
  // Ctrl+F searches, Ctrl+N adds; Home and End go to the first and last row
  // wherever the focus is not in a field of its own.
  const keys = useRef({ openNew, editorOpen: false });
  keys.current = { openNew, editorOpen: editor !== null };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.isComposing || keys.current.editorOpen || store.view.value !== 'main' || store.report.value) return;
      const typing =
        e.target instanceof HTMLElement && e.target.closest('input:not([type="checkbox"]), textarea, select') !== null;
      if (e.ctrlKey && !e.altKey && !e.shiftKey && e.key.toLowerCase() === 'f') {
        e.preventDefault();
        searchField.current?.focus();
        searchField.current?.select();
      } else if (e.ctrlKey && !e.altKey && !e.shiftKey && e.key.toLowerCase() === 'n') {
        e.preventDefault();
        void keys.current.openNew();
      } else if (!typing && !e.ctrlKey && !e.altKey && (e.key === 'Home' || e.key === 'End')) {
        e.preventDefault();
        goToRow(e.key === 'Home' ? 'first' : 'last');
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
  /** Scrolls to the first or last row and puts the focus on its edit button once it is drawn. */
  const goToRow = (which: 'first' | 'last') => {
    const s = scroller.current;
    if (!s) return;
    s.scrollTop = which === 'first' ? 0 : s.scrollHeight;
    // The rows there are drawn a frame or two after the scroll is seen.
    let frames = 10;
    const focusRow = () => {
      const l = list.current;
      const rows = l ? [...l.querySelectorAll<HTMLElement>('[role="listitem"]')] : [];
      const ordered = rows.sort((a, b) => a.offsetTop - b.offsetTop);
      const row = which === 'first' ? ordered[0] : ordered.at(-1);
      const there = row && l && (which === 'first' ? row.offsetTop === 0 : row.offsetTop + row.offsetHeight >= l.offsetHeight);
      if (there) row.querySelector<HTMLElement>('button')?.focus();
      else if (--frames > 0) requestAnimationFrame(focusRow);
    };
    requestAnimationFrame(focusRow);
  };

  const filters = (
    <div style={{ display: 'flex', gap: '8px', marginBottom: '16px' }}>
      <div style={{ position: 'relative', flex: 1, display: 'flex' }}>
        <Search
          size={16}
          color="var(--text-secondary)"
          style={{ position: 'absolute', left: '10px', top: '50%', transform: 'translateY(-50%)' }}
        />
        <input
          ref={searchField}
          type="text"
          placeholder="搜索物品..."
          aria-label="搜索物品"
          value={search}
          onInput={(e) => setSearch(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === 'Escape' && !e.isComposing && search !== '') {
              e.preventDefault();
              setSearch('');
            }
          }}
          style={{ ...controlStyle, width: '100%', padding: '8px 8px 8px 32px' }}
        />
      </div>
      <Select
        value={category}
        none="全部分类"
        label="按分类筛选"
        options={categories}
        onChange={setCategory}
        style={listControlStyle}
      />
      <Select value={status} none="全部状态" label="按状态筛选" options={STATUSES} onChange={setStatus} style={listControlStyle} />
      <select
        aria-label="保修"
        value={warranty}
        onChange={(e) => setWarranty(e.currentTarget.value as WarrantyFilter)}
        style={listControlStyle}
      >
        <option value="">全部保修</option>
        {WARRANTY_FILTERS.map((f) => (
          <option key={f.value} value={f.value}>
            {f.label}
          </option>
        ))}
      </select>
      <button
        type="button"
        aria-pressed={withoutPhoto}
        title="只显示还没有照片的物品"
        className="filter-toggle"
        onClick={() => setWithoutPhoto(!withoutPhoto)}
      >
        无照片
      </button>
      <SortControl sort={sort} onChange={chooseSort} listStyle={listControlStyle} buttonStyle={squareControlStyle} />
    </div>
  );

  return (
    <div ref={scroller} style={{ position: 'relative', height: '100%', overflowY: 'auto', padding: '0 24px 24px' }}>
      {/* The heading, the actions and the filters stay in place while the rows scroll under them. */}
      <div className="items-top">
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginBottom: '16px' }}>
        <h2 style={{ fontSize: '20px', fontWeight: 700 }}>物品清单</h2>
        <button
          type="button"
          className="report-open"
          title="当前显示的物品的报告，可保存为 PDF 或打印"
          onClick={() => store.openReport({ items: shown, scope: 'shown' })}
        >
          <FileText size={16} /> 生成报告
        </button>
        <button
          type="button"
          title="导出当前显示的物品"
          onClick={() => download(itemsCsv(shown), CSV_FILE_NAME, CSV_TYPE)}
          style={{ ...secondaryActionStyle, marginRight: '8px', padding: '8px 16px' }}
        >
          <FileSpreadsheet size={16} /> 导出 CSV
        </button>
        <button
          type="button"
          onClick={() => void openNew()}
          style={{
            display: 'flex',
            alignItems: 'center',
            gap: '6px',
            padding: '8px 16px',
            borderRadius: '8px',
            ...accentFill,
            fontWeight: 600,
            cursor: 'pointer',
          }}
        >
          <Plus size={16} /> 添加物品
        </button>
      </div>
      {chosen.length > 0 ? (
        <BulkBar
          count={chosen.length}
          onChange={changeAll}
          onDelete={() => void remove(chosen)}
          onClear={clearSelection}
          style={{ height: '36px', marginBottom: '16px' }}
        />
      ) : (
        filters
      )}
      </div>
      {shown.length === 0 ? (
        <div style={{ textAlign: 'center', padding: '60px', color: 'var(--text-secondary)' }}>暂无物品</div>
      ) : (
        // Ctrl+A inside the list ticks every row shown.
        <div onKeyDown={selectAllKey}>
          <ItemRows
            items={shown}
            words={words}
            index={index}
            selected={selected}
            onSelect={select}
            currency={prefs.settings.currency_symbol}
            photos={photos}
            scroller={scroller}
            list={list}
            onEdit={openEdit}
            onDelete={(item) => void remove([item])}
          />
        </div>
      )}
      {undo && (
        <UndoNotice key={undo.key} text={undo.text} onUndo={() => void takeBack()} onExpire={() => setUndo(null)} />
      )}
      {editor && (
        <ItemEditor
          title={editor.mode === 'edit' ? '编辑物品' : '添加物品'}
          files={editorFiles}
          form={editor.form}
          texts={editor.texts}
          isNew={editor.mode === 'new'}
          changed={hasChanges(editor)}
          categories={typed.categories}
          locations={typed.locations}
          onChange={editForm}
          onTexts={editTexts}
          onClose={closeEditor}
          onSave={(req) => void save(req)}
        />
      )}
    </div>
  );
}
