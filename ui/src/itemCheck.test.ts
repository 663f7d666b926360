import { describe, expect, it } from 'vitest';
import { checkForm, editDraft, hasChanges, newDraft, numberTexts, warrantyBeforePurchase } from './itemCheck';
import { item as stored } from './items.fixture';
import type { ItemForm } from './types';

const fresh: ItemForm = { quantity: 1, status: '在用', category: '其他' };

describe('checkForm', () => {
  it.each([
    [
      'a new item sends only what holds something, trimmed',
      { ...fresh, name: '  台灯 ', location: '车库 ', notes: '' },
      { quantity: '2', purchase_price: '1,299', current_value: '800' },
      { quantity: 2, status: '在用', category: '其他', name: '台灯', location: '车库', purchase_price: 1299, current_value: 800 },
    ],
    [
      'a category of one’s own is kept, trimmed',
      { ...fresh, name: '积木', category: ' 玩具  ' },
      { quantity: '1', purchase_price: '', current_value: '' },
      { ...fresh, name: '积木', category: '玩具' },
    ],
    ['an emptied category', { ...fresh, name: '积木', category: '  ' }, { quantity: '1', purchase_price: '', current_value: '' }, { ...fresh, name: '积木' }],
    ['an empty price is left out of a new item', { ...fresh, name: '书' }, { quantity: '1', purchase_price: ' ', current_value: '' }, { ...fresh, name: '书' }],
  ] as const)('%s', (_, form, texts, req) => {
    expect(checkForm(form, texts, true)).toEqual({ ok: true, req });
  });

  it('an edited item sends every field, a cleared price as 0, a cleared current value as unknown and a cleared category as the default', () => {
    const form: ItemForm = {
      ...fresh, name: '灯', location: '', notes: '', purchase_date: '', warranty_date: '', purchase_price: 5, current_value: 3,
    };
    expect(checkForm({ ...form, category: '' }, { quantity: '1', purchase_price: '', current_value: '' }, false)).toEqual({
      ok: true,
      req: { ...form, purchase_price: 0, current_value: null },
    });
  });

  it.each([
    ['a name of spaces', { name: '   ' }, { quantity: '1', purchase_price: '', current_value: '' }, { name: '请输入物品名称' }],
    [
      'every wrong field at once',
      {},
      { quantity: '2.5', purchase_price: '-1', current_value: 'abc' },
      {
        name: '请输入物品名称',
        quantity: '数量须为整数',
        purchase_price: '价格不能为负数',
        current_value: '价格须为数字，如 1,299.50',
      },
    ],
    ['a quantity beyond the core’s range', { name: 'x' }, { quantity: '99999999999', purchase_price: '', current_value: '' }, { quantity: '数量太大' }],
  ] as const)('refuses %s', (_, form, texts, errors) => {
    expect(checkForm({ ...fresh, ...form }, texts, true)).toEqual({ ok: false, errors });
  });

  it('shows stored numbers as their text', () => {
    expect(numberTexts({ quantity: 3, purchase_price: 12.5, current_value: 8 })).toEqual({
      quantity: '3',
      purchase_price: '12.5',
      current_value: '8',
    });
    expect(numberTexts({ purchase_price: null })).toEqual({ quantity: '1', purchase_price: '', current_value: '' });
  });
});

describe('warrantyBeforePurchase', () => {
  it.each([
    ['2024-05-01', '2024-04-30', true],
    ['2024-05-01', '2024-05-01', false],
    ['2024-05-01', '', false],
    ['', '2020-01-01', false],
  ])('bought %j, warranty to %j: %j', (purchase_date, warranty_date, expected) => {
    expect(warrantyBeforePurchase({ purchase_date, warranty_date })).toBe(expected);
  });
});

describe('hasChanges', () => {
  const item = stored('灯', { id: 'a', purchase_price: 5 });
  it.each([
    ['nothing typed', (d: ReturnType<typeof newDraft>) => d, false],
    ['a name typed', (d: ReturnType<typeof newDraft>) => ({ ...d, form: { ...d.form, name: 'x' } }), true],
    ['the name erased', (d: ReturnType<typeof newDraft>) => ({ ...d, form: { ...d.form, name: '' } }), true],
    ['the quantity retyped as it was', (d: ReturnType<typeof newDraft>) => ({ ...d, texts: { ...d.texts, quantity: '1' } }), false],
    ['the price cleared', (d: ReturnType<typeof newDraft>) => ({ ...d, texts: { ...d.texts, purchase_price: '' } }), true],
  ] as const)('%s: %j', (_, change, expected) => {
    expect(hasChanges(change(editDraft(item, { ...item })))).toBe(expected);
  });

  it('a new item with its defaults only, or a name typed and erased, has nothing to lose', () => {
    const fresh = newDraft({ quantity: 1, status: '在用', category: '其他' });
    expect(hasChanges(fresh)).toBe(false);
    expect(hasChanges({ ...fresh, form: { ...fresh.form, name: '' } })).toBe(false);
  });
});
