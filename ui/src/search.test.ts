import { describe, expect, it } from 'vitest';
import { item } from './items.fixture';
import { shownItems, type ItemFilter } from './rules';
import { SearchIndex, matchedSpans, searchWords } from './search';

const items = [
  item('Sony WH-1000XM5 耳机', { category: '电子产品', location: '书房', notes: '降噪' }),
  item('台灯', { category: '家具', location: '书房', status: '闲置' }),
  item('USB 集线器', { category: '电子产品', notes: '买给耳机用的 USB-C hub' }),
  item('ＩＫＥＡ 书架', { category: '家具', location: '客厅' }),
  item('Lamp', { category: '家具', location: '客 厅', purchase_date: '2024-05-01', quantity: 2 }),
  item('绿植', { category: '其他', location: '阳台' }),
];
const inOrder = items.map((_, i) => i);

const find = (search: string, filter: Partial<ItemFilter> = {}) =>
  shownItems(items, inOrder, new SearchIndex(items), {
    words: searchWords(search),
    category: '',
    status: '',
    ...filter,
  }).map((i) => i.name);

describe('finding items', () => {
  it.each([
    ['no words keep every item in order', '', ['Sony WH-1000XM5 耳机', '台灯', 'USB 集线器', 'ＩＫＥＡ 书架', 'Lamp', '绿植']],
    ['letter case does not matter', 'sony', ['Sony WH-1000XM5 耳机']],
    ['nor does a capital search', 'LAMP', ['Lamp']],
    ['full-width letters find half-width ones', 'ｓｏｎｙ', ['Sony WH-1000XM5 耳机']],
    ['and half-width ones find full-width ones', 'ikea', ['ＩＫＥＡ 书架']],
    ['every word must be found, each in any field', '书房 耳机', ['Sony WH-1000XM5 耳机']],
    ['a full-width space separates words too', '书房\u3000耳机', ['Sony WH-1000XM5 耳机']],
    ['words in no item find nothing', '书房 沙发', []],
    ['status is searched', '闲置', ['台灯']],
    ['full pinyin finds Chinese text', 'erji', ['Sony WH-1000XM5 耳机', 'USB 集线器']],
    ['initials find it', 'ej', ['Sony WH-1000XM5 耳机', 'USB 集线器']],
    ['pinyin of a location', 'shufang', ['Sony WH-1000XM5 耳机', '台灯']],
    ['a syllable begun', 'shuf', ['Sony WH-1000XM5 耳机', '台灯']],
    ['pinyin with ü typed as v', 'lvzhi', ['绿植']],
    ['pinyin must start at a syllable: "rj" is inside erji', 'rj', []],
    ['pinyin and plain words mix', 'sony ej', ['Sony WH-1000XM5 耳机']],
    ['name matches come before the others, each in list order', 'usb', ['USB 集线器']],
    ['a space inside a field does not join words', '客 厅', ['ＩＫＥＡ 书架', 'Lamp']],
    ['dates and quantities are not searched', '2024', []],
  ])('%s', (_, search, expected) => {
    expect(find(search)).toEqual(expected);
  });

  it('searches the brand, model, serial number and place of purchase where an item has them', () => {
    const more = [
      { ...item('耳机'), brand: 'Sony', model: 'WH-1000XM5', serial_number: 'SN-42', purchase_place: '京东' },
      item('台灯'),
    ];
    const found = (search: string) =>
      shownItems(more, [0, 1], new SearchIndex(more), { words: searchWords(search), category: '', status: '' }).map((i) => i.name);
    for (const search of ['sony', 'wh-1000', 'sn-42', 'jingdong', '京东 耳机']) expect(found(search), search).toEqual(['耳机']);
  });

  it('puts name matches first whatever the list order', () => {
    // 耳机 is in the name of the first, only in the notes of USB 集线器.
    const order = [2, 0, 1, 3, 4, 5];
    const found = shownItems(items, order, new SearchIndex(items), { words: ['耳机'], category: '', status: '' });
    expect(found.map((i) => i.name)).toEqual(['Sony WH-1000XM5 耳机', 'USB 集线器']);
  });

  it('combines words with the two filters', () => {
    expect(find('shufang', { category: '家具' })).toEqual(['台灯']);
    expect(find('shufang', { status: '在用' })).toEqual(['Sony WH-1000XM5 耳机']);
    expect(find('', { category: '家具', status: '闲置' })).toEqual(['台灯']);
  });

  it('keeps, with "无照片", only the items without a main photo, searched or not', () => {
    const photos = new Map([
      [items[0].id, 'f1'],
      [items[1].id, 'f2'],
    ]);
    expect(find('', { withoutPhoto: true, photos })).toEqual(['USB 集线器', 'ＩＫＥＡ 书架', 'Lamp', '绿植']);
    expect(find('耳机', { withoutPhoto: true, photos })).toEqual(['USB 集线器']);
    expect(find('耳机', { withoutPhoto: false, photos })).toEqual(['Sony WH-1000XM5 耳机', 'USB 集线器']);
  });

  it('gives the same answers typed key by key, back and forth, as each search afresh', () => {
    const index = new SearchIndex(items);
    const typed = ['s', 'sh', 'shu', 'shuf', 'shu', 'shu e', 'shu ej', 'shu ejx', 'hu ej', 'e', 'er', 'erj', 'u', 'us', 'usb', 'us'];
    for (const text of typed) {
      const words = searchWords(text);
      const fresh = new SearchIndex(items).find(inOrder, words, () => true);
      expect(index.find(inOrder, words, () => true), text).toEqual(fresh);
    }
  });

  it('finds every item of a large list and places each by its own name, pinyin or not', () => {
    // Every third item has the word in its name, the next one in its notes.
    const many = Array.from({ length: 5000 }, (_, i) =>
      i % 3 === 0 ? item(`书架 ${i}`) : i % 3 === 1 ? item(`台灯 ${i}`, { notes: '放书架旁' }) : item(`Lamp ${i}`),
    );
    const order = many.map((_, i) => many.length - 1 - i);
    const index = new SearchIndex(many);
    for (const word of ['书架', 'shujia', 'sj']) {
      const found = index.find(order, [word], () => true).map((i) => i.name);
      const inName = order.filter((i) => i % 3 === 0).map((i) => many[i].name);
      const inNotes = order.filter((i) => i % 3 === 1).map((i) => many[i].name);
      expect(found, word).toEqual([...inName, ...inNotes]);
    }
    expect(index.find(order, ['lamp', '4999'], () => true)).toEqual([]);
    expect(index.find(order, ['lamp', '4997'], () => true).map((i) => i.name)).toEqual(['Lamp 4997']);
  });

  it('makes its keys in slices, and a search before the last slice still sees every item', () => {
    const many = Array.from({ length: 500 }, (_, i) => item(`耳机 ${i}`));
    const index = new SearchIndex(many);
    expect(index.advance(0)).toBe(false);
    const order = many.map((_, i) => i);
    expect(index.find(order, ['ej'], () => true)).toHaveLength(500);
    expect(index.done).toBe(true);
  });
});

describe('marking matches', () => {
  const marked = (text: string, search: string) => matchedSpans(text, searchWords(search)).map(([a, b]) => text.slice(a, b));
  it.each([
    ['Sony WH-1000XM5', 'sony', ['Sony']],
    ['ＩＫＥＡ 书架', 'ikea', ['ＩＫＥＡ']],
    ['降噪耳机', 'erji', ['耳机']],
    ['降噪耳机', 'ej', ['耳机']],
    ['降噪耳机', 'erj', ['耳机']],
    ['书房', 'shuf', ['书房']],
    ['书房的耳机', '耳机 shu', ['书', '耳机']],
    ['📍耳机', 'ji', ['机']],
    ['台灯', 'usb', []],
    ['usb USB', 'usb', ['usb', 'USB']],
  ])('%s searched for %j marks %j', (text, search, expected) => {
    expect(marked(text, search)).toEqual(expected);
  });
});
