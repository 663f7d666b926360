/** The report's items as a spreadsheet: one row per item with the report's fields, group by group. */
import { csvText } from '../csv/writeCsv';
import { formatMoney } from '../rules';
import { centsValue, itemCents, priceCents, type Report, warrantyText } from './model';

const HEADER = [
  '编号',
  '名称',
  '分类',
  '位置',
  '数量',
  '单价',
  '小计',
  '购买日期',
  '保修到期',
  '保修情况',
  '状态',
  '品牌',
  '型号',
  '序列号',
  '购买渠道',
  '当前价值',
  '备注',
];

/** An amount as a spreadsheet reads a number: digits and a point, no sign or separators. */
const amount = (cents: number) => formatMoney(centsValue(cents)).replace(/,/g, '');

export function reportCsv(report: Report): string {
  const rows = report.groups.flatMap((group) =>
    group.items.map((item) => [
      item.id,
      item.name,
      item.category,
      item.location,
      item.quantity,
      item.purchase_price === null ? '' : amount(priceCents(item.purchase_price)),
      amount(itemCents(item)),
      item.purchase_date,
      item.warranty_date,
      warrantyText(item, report.today),
      item.status,
      item.brand,
      item.model,
      item.serial_number,
      item.purchase_place,
      item.current_value === null ? '' : amount(priceCents(item.current_value)),
      item.notes,
    ]),
  );
  return csvText(HEADER, rows);
}
