import type { Item } from './types';

/** An item as get_items answers it, with the fields a test cares about. */
export function item(name: string, fields: Partial<Item> = {}): Item {
  return {
    id: name,
    name,
    category: '其他',
    location: '',
    quantity: 1,
    purchase_date: '',
    purchase_price: 0,
    warranty_date: '',
    notes: '',
    status: '在用',
    created_at: '2026-01-01T00:00:00+00:00',
    updated_at: '2026-01-01T00:00:00+00:00',
    ...fields,
  };
}
