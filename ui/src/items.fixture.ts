import { ITEM_FIELDS, type Item } from './types';

const EMPTY = { text: '', count: 1, price: 0, maybePrice: null } as const;

/** An item as get_items answers it, with the fields a test cares about; the rest as a new item has them. */
export function item(name: string, fields: Partial<Item> = {}): Item {
  const empty = Object.fromEntries(ITEM_FIELDS.map((f) => [f.key, EMPTY[f.kind]])) as Item;
  return {
    ...empty,
    id: name,
    name,
    category: '其他',
    status: '在用',
    created_at: '2026-01-01T00:00:00+00:00',
    updated_at: '2026-01-01T00:00:00+00:00',
    ...fields,
  };
}
