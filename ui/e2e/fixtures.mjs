import { answerCalls } from './harness.mjs';

const CATEGORIES = ['电子产品', '家具', '服饰', '书籍', '工具', '厨具', '运动', '收藏', '其他'];
const STATUSES = ['在用', '闲置', '借出', '已损', '已处理'];

/** n items shaped as get_items answers them, sorted by category then name as the core sorts. */
export function manyItems(n) {
  const items = [];
  for (let i = 0; i < n; i++) {
    const id = `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`;
    items.push({
      id,
      name: `物品 ${String(i).padStart(5, '0')}`,
      category: CATEGORIES[i % CATEGORIES.length],
      location: i % 3 === 0 ? '' : `柜子 ${i % 40}`,
      quantity: 1 + (i % 4),
      purchase_date: '',
      purchase_price: (i % 7) * 10.5,
      warranty_date: '',
      notes: i % 10 === 0 ? `批次 ${i}` : '',
      status: STATUSES[i % STATUSES.length],
      created_at: '2026-01-01T00:00:00+00:00',
      updated_at: '2026-01-01T00:00:00+00:00',
    });
  }
  return items.sort((a, b) => (a.category < b.category ? -1 : a.category > b.category ? 1 : a.name < b.name ? -1 : 1));
}

/** Answers the page's get_items with `items`; every other command goes to the real core. */
export const answerGetItems = (page, items) => answerCalls(page, 'get_items', { ok: items });

/** `items` as the page lists them at first: by category in pinyin order, equal ones as loaded. */
export function inCategoryOrder(items) {
  const collator = new Intl.Collator('zh-CN');
  return [...items].sort((a, b) => collator.compare(a.category, b.category));
}
