import { describe, expect, it } from 'vitest';
import { decodeBytes, detectSeparator, parseSheet } from './readFile';

// 名称 in GB18030, as Chinese Excel saves it.
const GB_NAME = [0xc3, 0xfb, 0xb3, 0xc6];
const utf16 = (text: string, littleEndian: boolean) => {
  const out = new Uint8Array(2 + text.length * 2);
  const view = new DataView(out.buffer);
  view.setUint16(0, 0xfeff, littleEndian);
  for (let i = 0; i < text.length; i++) view.setUint16(2 + 2 * i, text.charCodeAt(i), littleEndian);
  return out;
};

describe('decodeBytes', () => {
  it.each([
    ['UTF-8 with a mark', [0xef, 0xbb, 0xbf, ...new TextEncoder().encode('名称,a')], '名称,a', 'UTF-8'],
    ['UTF-8 without one', [...new TextEncoder().encode('名称,a')], '名称,a', 'UTF-8'],
    ['GB18030', [...GB_NAME, 0x2c, 0x61], '名称,a', 'GB18030'],
    ['UTF-16LE with a mark', [...utf16('名称,a', true)], '名称,a', 'UTF-16LE'],
    ['UTF-16BE with a mark', [...utf16('名称,a', false)], '名称,a', 'UTF-16BE'],
  ])('reads %s', (_, bytes, text, encoding) => {
    expect(decodeBytes(new Uint8Array(bytes))).toEqual({ text, encoding });
  });
});

describe('detectSeparator', () => {
  it('lets the whole sample vote, not the first line', () => {
    const semicolons = '名称;价格;备注\n台灯;1.299,50;白色, 可调\n椅子;12,00;\n书;8,5;旧';
    expect(detectSeparator(semicolons)).toBe(';');
    // A first line with commas only, from a title cell.
    expect(detectSeparator(`清单, 2025\n${semicolons}`)).toBe(';');
    expect(detectSeparator('名称\t价格\n台灯\t1,299.50\n椅子\t12')).toBe('\t');
    expect(detectSeparator('名称,备注\n台灯,"a; b; c"\n椅子,"d; e"')).toBe(',');
    expect(detectSeparator('名称\n台灯')).toBe(',');
  });
});

describe('parseSheet', () => {
  it('keeps quoted line breaks in their cell and numbers rows as a spreadsheet does', async () => {
    const text = '名称,备注\r\n台灯,"第一行\r\n第二行"\r\n\r\n,\r\n椅子,"说 ""好"""\r\n短\r\n';
    const { sheet, problems } = await parseSheet(text, ',');
    expect(sheet).toEqual({
      header: ['名称', '备注'],
      rows: [
        { line: 2, cells: ['台灯', '第一行\r\n第二行'] },
        { line: 5, cells: ['椅子', '说 "好"'] },
        { line: 6, cells: ['短'] },
      ],
    });
    expect(problems).toEqual([]);
  });

  it('reports an unclosed quote by its row', async () => {
    const { problems } = await parseSheet('名称,备注\n台灯,好\n椅子,"没有闭合\n书,旧\n', ',');
    expect(problems).toEqual([{ line: 3, text: '引号没有闭合' }]);
  });

  it('hands the window back between chunks and tells how far it is', async () => {
    const line = '物品名称很长的一行,"备注, 带逗号\n和换行",1299.50\n';
    const text = `名称,备注,价格\n${line.repeat(40_000)}`;
    const shares: number[] = [];
    let turns = 0;
    const counting = setInterval(() => turns++, 0);
    const { sheet } = await parseSheet(text, ',', (share) => shares.push(share));
    clearInterval(counting);
    expect(sheet.rows).toHaveLength(40_000);
    expect(sheet.rows.at(-1)).toEqual({ line: 40_001, cells: ['物品名称很长的一行', '备注, 带逗号\n和换行', '1299.50'] });
    expect(shares.length).toBeGreaterThan(2);
    expect(shares.at(-1)).toBe(1);
    expect(turns).toBeGreaterThan(0);
  });
});
