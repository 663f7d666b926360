import { X } from 'lucide-preact';
import type { ComponentChildren, CSSProperties, TargetedEvent } from 'preact';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { finishedDate, typedDate } from '../dateText';
import { type FileDraft, addFiles, chooseMain, setInfo } from '../fileDraft';
import { type FieldErrors, type NumberTexts, checkForm, warrantyBeforePurchase } from '../itemCheck';
import { DEFAULT_STATUS, STATUSES, optionsWith } from '../rules';
import type { FileRecord, ItemForm } from '../types';
import { FieldError, marked } from './FieldError';
import { FilesSection } from './FilesSection';
import { useModalFocus, wrapTab } from './modalFocus';
import { PhotoViewer } from './PhotoViewer';
import { Select } from './Select';
import { StoredFilesPicker } from './StoredFilesPicker';
import { SuggestedField } from './SuggestedField';
import { Thumb } from './Thumb';
import { useUploads } from './useUploads';
import { accentFill, fieldStyle } from './styles';

// The side of the main photo beside the title, in CSS pixels (the class thumb-main).
const MAIN_THUMB = 64;

// Text fields, number and date fields and lists share one height: WebKitGTK
// draws its native lists and date fields taller than a text field with the same padding.
const lineStyle: CSSProperties = { ...fieldStyle, height: '40px' };
// Without vertical padding WebKitGTK keeps a list's text clear of its bottom edge.
const listStyle: CSSProperties = { ...lineStyle, paddingTop: 0, paddingBottom: 0 };
const pairStyle: CSSProperties = { display: 'grid', gridTemplateColumns: 'repeat(2, minmax(0, 1fr))', gap: '12px' };
const buttonStyle: CSSProperties = { padding: '8px 20px', borderRadius: '8px', cursor: 'pointer' };
const quietButton: CSSProperties = {
  ...buttonStyle,
  border: '1px solid var(--border)',
  background: 'transparent',
  color: 'var(--text-primary)',
};

/** A question the editor asks before it goes on: the quiet answer first, the focused one second. */
function Question(props: {
  label: string;
  text: string;
  back: string;
  go: string;
  goRef: { current: HTMLButtonElement | null };
  onBack: () => void;
  onGo: () => void;
}) {
  return (
    <div role="group" aria-label={props.label} className="editor-question">
      <p>{props.text}</p>
      <div style={{ display: 'flex', justifyContent: 'flex-end', gap: '8px' }}>
        <button type="button" onClick={props.onBack} style={quietButton}>
          {props.back}
        </button>
        <button
          ref={props.goRef}
          type="button"
          onClick={(e) => e.detail <= 1 && props.onGo()}
          style={{ ...buttonStyle, ...accentFill, fontWeight: 600 }}
        >
          {props.go}
        </button>
      </div>
    </div>
  );
}

/** The editor's files and what becomes of them; changes stay in the draft until saved. */
export interface EditorFiles {
  /** Null while an edited item's files are being read, or when they could not be. */
  draft: FileDraft | null;
  readError: string | null;
  /** Every item's name by id, to say which items a stored file is with. */
  itemNames: ReadonlyMap<string, string>;
  change: (change: (draft: FileDraft) => FileDraft) => void;
  remove: (file: FileRecord) => void;
  /** A document handed to the desktop's viewer. */
  open: (file: FileRecord) => void;
  /** Takes an upload's answer, even one that comes after the editor has closed. */
  adopt: (record: FileRecord) => void;
}

interface Props {
  title: string;
  files: EditorFiles;
  form: ItemForm;
  texts: NumberTexts;
  /** A new item sends only what was filled in. */
  isNew: boolean;
  /** Something was typed since the editor opened: closing asks first. */
  changed: boolean;
  /** What the category and location fields offer while typing. */
  categories: readonly string[];
  locations: readonly string[];
  onChange: (form: ItemForm) => void;
  onTexts: (texts: NumberTexts) => void;
  onClose: () => void;
  /** Called with a request that has passed every check. */
  onSave: (req: ItemForm) => void;
}

function Labelled({ label, children }: { label: string; children: ComponentChildren }) {
  return (
    <label style={{ display: 'block' }}>
      <span style={{ display: 'block', fontSize: '12px', color: 'var(--text-secondary)', marginBottom: '4px' }}>{label}</span>
      {children}
    </label>
  );
}

export function ItemEditor({ title, files, form, texts, isNew, changed, categories, locations, onChange, onTexts, onClose, onSave: save }: Props) {
  const panel = useRef<HTMLDivElement>(null);
  const uploads = useUploads(files.adopt);
  const [viewing, setViewing] = useState<string | null>(null);
  const [linking, setLinking] = useState(false);
  // A save pressed while files are still going up: it follows once they are in.
  const [waiting, setWaiting] = useState(false);
  const mainPhoto = files.draft?.mainPhoto ?? null;
  const nameField = useRef<HTMLInputElement>(null);
  useModalFocus(panel, nameField);
  const [errors, setErrors] = useState<FieldErrors>({});
  // Bumped by every refused save, so the focus goes to the first marked field even when the marks stay the same.
  const [refusals, setRefusals] = useState(0);
  // The dates the user has said to keep although the warranty ends before the purchase.
  const [keptDates, setKeptDates] = useState<string | null>(null);
  const [asking, setAsking] = useState<'dates' | 'discard' | null>(null);
  const dates = `${form.purchase_date ?? ''}|${form.warranty_date ?? ''}`;
  const answerButton = useRef<HTMLButtonElement>(null);

  useLayoutEffect(() => {
    if (refusals > 0) panel.current?.querySelector<HTMLElement>('[aria-invalid="true"]')?.focus();
  }, [refusals]);
  useLayoutEffect(() => {
    if (asking) answerButton.current?.focus();
  }, [asking]);

  // Escape, "取消", the close button and a click beside the panel: nothing typed is lost without a word.
  const requestClose = () => {
    if (changed && asking !== 'discard') setAsking('discard');
    else onClose();
  };

  const onSave = (datesKept = keptDates === dates) => {
    const checked = checkForm(form, texts, isNew);
    if (!checked.ok) {
      setErrors(checked.errors);
      setAsking(null);
      setRefusals((n) => n + 1);
      return;
    }
    setErrors({});
    if (warrantyBeforePurchase(checked.req) && !datesKept) {
      setAsking('dates');
      return;
    }
    // Files still on their way are saved with the item, not left behind.
    if (uploads.sending.length > 0) setWaiting(true);
    void uploads.settled().then(() => {
      setWaiting(false);
      save(checked.req);
    });
  };
  // A picture copied anywhere, pasted anywhere in the editor; a text goes into its field as ever.
  const onPaste = (e: ClipboardEvent) => {
    const pasted = [...(e.clipboardData?.files ?? [])];
    if (files.draft === null || pasted.length === 0) return;
    e.preventDefault();
    uploads.add(pasted, { pasted: true });
  };
  const keepDates = () => {
    setKeptDates(dates);
    setAsking(null);
    onSave(true);
  };
  const clearError = (key: keyof FieldErrors) => {
    if (errors[key]) setErrors({ ...errors, [key]: undefined });
  };

  const onKeyDown = (e: KeyboardEvent) => {
    // While an input method composes, Enter and Escape belong to it.
    if (e.isComposing || e.keyCode === 229) return;
    if (e.key === 'Escape') {
      e.preventDefault();
      requestClose();
    } else if (e.key === 'Enter' && e.target instanceof HTMLInputElement) {
      e.preventDefault();
      onSave();
    } else if (e.key === 'Tab' && panel.current) {
      wrapTab(e, panel.current);
    }
  };

  const set = <K extends keyof ItemForm>(key: K, value: ItemForm[K]) => onChange({ ...form, [key]: value });
  const date = (key: 'purchase_date' | 'warranty_date') => (e: TargetedEvent<HTMLInputElement, InputEvent>) => {
    const el = e.currentTarget;
    // Deleting leaves the text alone, or a removed "-" would come straight back.
    const text = e.inputType?.startsWith('delete') ? el.value : typedDate(el.value);
    if (text !== el.value) el.value = text;
    clearError(key);
    set(key, text);
  };
  const text = (key: 'name' | 'notes' | 'brand' | 'model' | 'serial_number' | 'purchase_place') =>
    (e: TargetedEvent<HTMLInputElement | HTMLTextAreaElement>) => {
      if (key === 'name') clearError('name');
      set(key, e.currentTarget.value);
    };
  const numberText = (key: keyof NumberTexts) => (e: TargetedEvent<HTMLInputElement>) => {
    clearError(key);
    onTexts({ ...texts, [key]: e.currentTarget.value });
  };
  const status = form.status || DEFAULT_STATUS;

  return (
    <div
      onClick={(e) => e.target === e.currentTarget && requestClose()}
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
        onPaste={onPaste}
        style={{
          background: 'var(--bg-primary)',
          borderRadius: '16px',
          padding: '24px',
          width: '440px',
          // At 800 × 560 the fields scroll between the title and the buttons, which stay in sight.
          maxHeight: 'min(80vh, calc(100vh - 32px))',
          display: 'flex',
          flexDirection: 'column',
          border: '1px solid var(--border)',
        }}
      >
        <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginBottom: '16px' }}>
          <div className="editor-title">
            {mainPhoto !== null && (
              <button type="button" className="files-picture" aria-label="查看主图" onClick={() => setViewing(mainPhoto)}>
                <Thumb id={mainPhoto} size={MAIN_THUMB} alt="主图" className="thumb-main" />
              </button>
            )}
            <h3 style={{ fontSize: '17px', fontWeight: 700 }}>{title}</h3>
          </div>
          <button
            type="button"
            aria-label="关闭"
            onClick={requestClose}
            style={{ display: 'flex', padding: 0, border: 'none', background: 'none', cursor: 'pointer', color: 'var(--text-primary)' }}
          >
            <X size={20} />
          </button>
        </div>
        <div className="editor-fields" style={{ display: 'flex', flexDirection: 'column', gap: '12px' }}>
          <div>
            <input
              ref={nameField}
              placeholder="物品名称 *"
              aria-label="物品名称"
              aria-required="true"
              value={form.name ?? ''}
              onInput={text('name')}
              style={lineStyle}
              {...marked('item-name-error', errors.name)}
            />
            <FieldError id="item-name-error" error={errors.name} />
          </div>
          <div style={pairStyle}>
            <SuggestedField
              label="分类"
              value={form.category ?? ''}
              suggestions={categories}
              onInput={(v) => set('category', v)}
              style={lineStyle}
            />
            <Select label="状态" value={status} options={optionsWith(STATUSES, status)} onChange={(v) => set('status', v)} style={listStyle} />
          </div>
          <SuggestedField
            label="存放位置"
            value={form.location ?? ''}
            suggestions={locations}
            onInput={(v) => set('location', v)}
            style={lineStyle}
          />
          <div style={pairStyle}>
            {/* Text fields: a number field refuses "1,299" and says nothing of why. */}
            <div>
              <input
                placeholder="数量"
                aria-label="数量"
                inputMode="numeric"
                value={texts.quantity}
                onInput={numberText('quantity')}
                style={lineStyle}
                {...marked('item-quantity-error', errors.quantity)}
              />
              <FieldError id="item-quantity-error" error={errors.quantity} />
            </div>
            <div>
              <input
                placeholder="购买价格"
                aria-label="购买价格"
                inputMode="decimal"
                value={texts.purchase_price}
                onInput={numberText('purchase_price')}
                style={lineStyle}
                {...marked('item-price-error', errors.purchase_price)}
              />
              <FieldError id="item-price-error" error={errors.purchase_price} />
            </div>
          </div>
          <div style={pairStyle}>
            {(
              [
                ['purchase_date', '购买日期'],
                ['warranty_date', '保修截止'],
              ] as const
            ).map(([key, label]) => (
              <div key={key}>
                <Labelled label={label}>
                  <input
                    placeholder="年-月-日"
                    inputMode="numeric"
                    value={form[key] ?? ''}
                    onInput={date(key)}
                    onBlur={(e) => {
                      const text = finishedDate(e.currentTarget.value);
                      if (text !== e.currentTarget.value) set(key, text);
                    }}
                    style={lineStyle}
                    {...marked(`item-${key}-error`, errors[key])}
                  />
                </Labelled>
                <FieldError id={`item-${key}-error`} error={errors[key]} />
              </div>
            ))}
          </div>
          <div style={pairStyle}>
            <input placeholder="品牌" value={form.brand ?? ''} onInput={text('brand')} style={lineStyle} />
            <input placeholder="型号" value={form.model ?? ''} onInput={text('model')} style={lineStyle} />
          </div>
          <div style={pairStyle}>
            <input placeholder="序列号" value={form.serial_number ?? ''} onInput={text('serial_number')} style={lineStyle} />
            <input placeholder="购买渠道" value={form.purchase_place ?? ''} onInput={text('purchase_place')} style={lineStyle} />
          </div>
          <div>
            <input
              placeholder="当前价值"
              aria-label="当前价值"
              inputMode="decimal"
              value={texts.current_value}
              onInput={numberText('current_value')}
              style={lineStyle}
              {...marked('item-current-value-error', errors.current_value)}
            />
            <FieldError id="item-current-value-error" error={errors.current_value} />
          </div>
          <textarea
            placeholder="备注"
            rows={3}
            value={form.notes ?? ''}
            onInput={text('notes')}
            style={{ ...fieldStyle, resize: 'vertical' }}
          />
          <FilesSection
            draft={files.draft}
            readError={files.readError}
            uploads={uploads}
            onRemove={files.remove}
            onView={setViewing}
            onOpen={files.open}
            onLinkStored={() => setLinking(true)}
            onChooseMain={(id) => files.change((d) => chooseMain(d, id))}
            onInfo={(id, info) => files.change((d) => setInfo(d, id, info))}
          />
        </div>
        {viewing !== null && files.draft && (
          <PhotoViewer files={files.draft.files} id={viewing} onMove={setViewing} onClose={() => setViewing(null)} />
        )}
        {linking && files.draft && (
          <StoredFilesPicker
            have={new Set(files.draft.files.map((f) => f.id))}
            itemNames={files.itemNames}
            onAdd={(records) => {
              files.change((d) => addFiles(d, records, { uploaded: false }));
              setLinking(false);
            }}
            onClose={() => setLinking(false)}
          />
        )}
        {asking && (
          <Question
            label={asking === 'dates' ? '确认日期' : '放弃修改'}
            text={asking === 'dates' ? '保修截止早于购买日期，仍要保存？' : '放弃未保存的修改？'}
            back={asking === 'dates' ? '返回修改' : '放弃'}
            go={asking === 'dates' ? '仍要保存' : '继续编辑'}
            goRef={answerButton}
            onBack={asking === 'dates' ? () => setAsking(null) : onClose}
            onGo={
              asking === 'dates'
                ? keepDates
                : () => {
                    setAsking(null);
                    nameField.current?.focus();
                  }
            }
          />
        )}
        <div style={{ display: asking ? 'none' : 'flex', justifyContent: 'flex-end', gap: '8px', marginTop: '16px' }}>
          <button type="button" onClick={requestClose} style={quietButton}>
            取消
          </button>
          <button
            type="button"
            // The second click of a double click is not a second save.
            onClick={(e) => e.detail <= 1 && !waiting && onSave()}
            style={{ ...buttonStyle, ...accentFill, fontWeight: 600 }}
          >
            {waiting ? '上传完成后保存…' : '保存'}
          </button>
        </div>
      </div>
    </div>
  );
}
