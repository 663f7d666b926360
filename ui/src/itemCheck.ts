import { dateError, finishedDate } from './dateText';
import { type FileDraft, hasFileChanges, noFiles } from './fileDraft';
import { readPrice, readQuantity } from './numberText';
import { DEFAULT_CATEGORY } from './rules';
import type { Item, ItemForm } from './types';

/** The editor's number fields as typed; they become numbers only once they read as such. */
export interface NumberTexts {
  quantity: string;
  purchase_price: string;
  current_value: string;
}

/** What is wrong with a field, by the form key it fills. */
export type FieldErrors = Partial<
  Record<'name' | 'quantity' | 'purchase_price' | 'current_value' | 'purchase_date' | 'warranty_date', string>
>;

export type Checked = { ok: true; req: ItemForm } | { ok: false; errors: FieldErrors };

export function numberTexts(form: ItemForm): NumberTexts {
  return {
    quantity: form.quantity === undefined ? '1' : String(form.quantity),
    purchase_price: form.purchase_price === undefined || form.purchase_price === null ? '' : String(form.purchase_price),
    current_value: form.current_value === undefined || form.current_value === null ? '' : String(form.current_value),
  };
}

/** Texts whose spaces around them mean nothing and would only tell two places of one name apart. */
const TRIMMED = ['name', 'category', 'location'] as const;

/**
 * The request a save sends, or what keeps it from being sent. A new item sends
 * only the fields that hold something; an edited one sends them all, a cleared
 * price as 0.
 */
export function checkForm(form: ItemForm, texts: NumberTexts, isNew: boolean): Checked {
  const req: ItemForm = { ...form };
  for (const key of TRIMMED) if (req[key] !== undefined) req[key] = req[key].trim();
  const errors: FieldErrors = {};
  if (!req.name) errors.name = '请输入物品名称';
  // An emptied category is the one an item without its own is shown in.
  if (req.category === '') req.category = DEFAULT_CATEGORY;
  const quantity = readQuantity(texts.quantity);
  if ('error' in quantity) errors.quantity = quantity.error;
  else req.quantity = quantity.value;
  const price = readPrice(texts.purchase_price);
  if ('error' in price) errors.purchase_price = price.error;
  else if (price.value !== null) req.purchase_price = price.value;
  else if (isNew) delete req.purchase_price;
  else req.purchase_price = 0;
  // Unlike the price, an emptied current value is unknown rather than 0.
  const current = readPrice(texts.current_value);
  if ('error' in current) errors.current_value = current.error;
  else if (current.value !== null) req.current_value = current.value;
  else if (isNew) delete req.current_value;
  else req.current_value = null;
  for (const key of ['purchase_date', 'warranty_date'] as const) {
    if (req[key] !== undefined) req[key] = finishedDate(req[key]);
    const error = dateError(req[key] ?? '');
    if (error) errors[key] = error;
  }
  if (Object.keys(errors).length > 0) return { ok: false, errors };
  if (isNew) {
    for (const key of Object.keys(req) as (keyof ItemForm)[]) if (req[key] === '') delete req[key];
  }
  return { ok: true, req };
}

/** Both dates given and the warranty ending before the purchase: likely a slip, worth one question. */
export function warrantyBeforePurchase(form: ItemForm): boolean {
  return !!form.purchase_date && !!form.warranty_date && form.warranty_date < form.purchase_date;
}

/**
 * What the editor holds: a new item's form or the form of an item being edited,
 * with the number fields as typed and the text it opened with, to tell whether
 * anything was changed. `files` is null while an edited item's are being read.
 */
export type EditorDraft = { form: ItemForm; texts: NumberTexts; opened: string; files: FileDraft | null } & (
  | { mode: 'new' }
  | { mode: 'edit'; item: Item }
);

/** The content as the user sees it: a field emptied again is the same as one never touched. */
const snapshot = (form: ItemForm, texts: NumberTexts) =>
  JSON.stringify(
    Object.entries({ ...form, ...texts })
      .filter(([, value]) => value !== '' && value !== undefined)
      .sort(([a], [b]) => (a < b ? -1 : 1)),
  );

export function newDraft(form: ItemForm): EditorDraft {
  const texts = numberTexts(form);
  return { mode: 'new', form, texts, opened: snapshot(form, texts), files: noFiles() };
}

export function editDraft(item: Item, form: ItemForm): EditorDraft {
  const texts = numberTexts(form);
  return { mode: 'edit', item, form, texts, opened: snapshot(form, texts), files: null };
}

/** Whether closing the editor would lose something the user typed. */
export function hasChanges(draft: EditorDraft): boolean {
  return snapshot(draft.form, draft.texts) !== draft.opened || (draft.files !== null && hasFileChanges(draft.files));
}
