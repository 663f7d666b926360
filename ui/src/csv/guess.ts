import type { CsvColumn } from './columns';

/**
 * Header names that mean a field, beyond the field's own label: the editor's
 * words, common English ones, and the `HB.` columns of a widely used
 * self-hosted inventory program's CSV (matched without their prefix).
 * Compared with case, blanks and punctuation left out.
 */
const NAMES: Record<string, readonly string[]> = {
  name: ['物品名称', '物品', '品名', 'name', 'item', 'itemname', 'title', 'product'],
  category: ['类别', '类型', 'category', 'type', 'kind'],
  location: ['存放位置', '地点', 'location', 'place', 'room', 'storage', 'where'],
  quantity: ['数目', '个数', 'quantity', 'qty', 'count', 'pieces'],
  purchase_date: ['购买时间', '购入日期', '日期', 'purchasedate', 'purchased', 'dateofpurchase', 'datepurchased',
    'boughton', 'date', 'purchasetime'],
  purchase_price: ['价格', '价钱', '金额', '购入价格', 'price', 'purchaseprice', 'cost', 'paid'],
  warranty_date: ['保修截止', '保修期至', '保修', 'warranty', 'warrantydate', 'warrantyexpires', 'warrantyexpiry',
    'warrantyuntil', 'warrantyend', 'warrantyexpiration'],
  notes: ['说明', '描述', '注释', 'notes', 'note', 'description', 'comments', 'comment', 'remarks', 'memo'],
  status: ['状况', 'status', 'state'],
  id: ['id', 'uuid', 'itemid'],
  brand: ['品牌', '厂商', '制造商', 'brand', 'manufacturer', 'make'],
  model: ['型号', 'model', 'modelnumber'],
  serial_number: ['序列号', '序号', 'serial', 'serialnumber', 'sn'],
  purchase_place: ['购买地点', '购买渠道', '商家', 'store', 'shop', 'vendor', 'seller', 'retailer', 'purchasedfrom',
    'purchasefrom'],
  current_value: ['当前价值', '现值', 'currentvalue', 'value', 'worth'],
};

/** Fields that several columns may fill, their cells joined one per line ("HB.description" and "HB.notes"). */
export const JOINED_FIELDS: ReadonlySet<string> = new Set(['notes']);

export const normalHeader = (header: string) =>
  header
    .trim()
    .replace(/^hb\./i, '')
    .toLowerCase()
    .replace(/[\s_\-.:：/()（）[\]*#]/g, '');

/**
 * The field each column of the file is guessed to hold (null: not imported).
 * A field goes to the first column that names it, except the joined ones.
 */
export function guessMapping(headers: readonly string[], columns: readonly CsvColumn[]): (string | null)[] {
  const byName = new Map<string, string>();
  for (const { key, label } of columns) byName.set(normalHeader(label), key);
  for (const { key } of columns)
    for (const name of NAMES[key] ?? []) if (!byName.has(normalHeader(name))) byName.set(normalHeader(name), key);
  const taken = new Set<string>();
  return headers.map((header) => {
    const key = byName.get(normalHeader(header));
    if (!key || (taken.has(key) && !JOINED_FIELDS.has(key))) return null;
    taken.add(key);
    return key;
  });
}
