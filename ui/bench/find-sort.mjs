// The items page's search and sort at a large inventory, each beside its floor
// in the same run:
//   - a search keystroke (pinyin on) against the plain substring search the
//     page had before, over the same items and the same keys typed;
//   - a change of sort against Array.prototype.sort of the same items with
//     their keys already computed.
// Both run the page's own modules in Node (the same V8 as the page's engine
// in Chromium), loaded through Vite; the figures are CPU work only, the
// drawing of the rows is `npm run bench`'s part. Prints medians and ratios.
//
//   node bench/find-sort.mjs [ITEMS] [ROUNDS]     (ITEMS 100000, ROUNDS 7)
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createServer } from 'vite';
import { manyItems } from '../e2e/fixtures.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const ITEMS = Number(process.argv[2] || 100_000);
const ROUNDS = Number(process.argv[3] || 7);

const vite = await createServer({
  root: resolve(here, '..'),
  configFile: false,
  server: { middlewareMode: true, hmr: false },
  appType: 'custom',
  logLevel: 'error',
});
const { SearchIndex, searchWords } = await vite.ssrLoadModule('/src/search.ts');
const { sortRanks, sortOrder } = await vite.ssrLoadModule('/src/sorting.ts');
const { shownItems } = await vite.ssrLoadModule('/src/rules.ts');
await vite.close();

const WORDS = ['降噪耳机', '台灯', '真皮沙发', 'Sony 电视', '对开门冰箱', '实木书架', '手机充电器', '羽毛球拍', '电饭煲', '收纳箱'];
const PLACES = ['书房', '客厅', '主卧', '厨房', '阳台', '储物间'];
function inventory(n) {
  return manyItems(n).map((item, i) => ({
    ...item,
    name: `${WORDS[i % WORDS.length]} ${String((i * 7919) % n).padStart(6, '0')}`,
    location: item.location === '' ? '' : `${PLACES[i % PLACES.length]}${item.location}`,
    notes: i % 10 === 0 ? `批次 ${i}，放在${PLACES[(i >> 2) % PLACES.length]}` : '',
  }));
}

// The search as it was: a case-sensitive substring test over four fields, in list order.
function plainSearch(items, search) {
  return items.filter(
    (i) => i.name.includes(search) || i.category.includes(search) || i.location.includes(search) || i.notes.includes(search),
  );
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const time = (f) => {
  const t0 = performance.now();
  f();
  return performance.now() - t0;
};
// Each key of `keys` typed in turn: the mean time per keystroke.
const perKeystroke = (keys, run) => time(() => {
  for (let i = 1; i <= keys.length; i++) run(keys.slice(0, i));
}) / keys.length;

const items = inventory(ITEMS);
const noFilter = { category: '', status: '' };

const built = time(() => new SearchIndex(items).complete());
const index = new SearchIndex(items);
index.complete();
const byCategory = { field: 'category', descending: false };
const order = sortOrder(items, byCategory);
const listed = Array.from(order, (i) => items[i]);
const nameKeys = time(() => sortRanks(items, 'name'));

// Typed queries: pinyin, Latin and Chinese; the floor types the same keys.
const QUERIES = ['shufang', 'sony', '耳机'];
const search = Object.fromEntries(QUERIES.map((q) => [q, []]));
const floor = Object.fromEntries(QUERIES.map((q) => [q, []]));
const sortChange = [];
const sortFloor = [];
const SORTS = [
  { field: 'name', descending: false },
  { field: 'purchase_price', descending: true },
  { field: 'updated_at', descending: true },
  { field: 'category', descending: false },
];
const precomputed = SORTS.map((s) => {
  const { ranks } = sortRanks(items, s.field);
  return items.map((item, i) => ({ item, key: ranks[i] }));
});

for (let round = -1; round < ROUNDS; round++) {
  const keep = round >= 0;
  for (const q of QUERIES) {
    const ours = perKeystroke(q, (text) => shownItems(items, order, index, { words: searchWords(text), ...noFilter }));
    const plain = perKeystroke(q, (text) => plainSearch(listed, text));
    if (keep) search[q].push(ours), floor[q].push(plain);
  }
  let ours = 0;
  let bare = 0;
  SORTS.forEach((s, k) => {
    ours += time(() => shownItems(items, sortOrder(items, s), index, { words: [], ...noFilter }));
    bare += time(() => precomputed[k].slice().sort((a, b) => a.key - b.key));
  });
  if (keep) sortChange.push(ours / SORTS.length), sortFloor.push(bare / SORTS.length);
}

const row = (label, ms, base) =>
  console.log(`${label.padEnd(34)} ${ms.toFixed(2).padStart(8)} ms   floor ${base.toFixed(2).padStart(8)} ms   ratio ${(ms / base).toFixed(2)}`);
console.log(`${ITEMS} items, ${ROUNDS} rounds, medians`);
for (const q of QUERIES) row(`search keystroke "${q}"`, median(search[q]), median(floor[q]));
row('change of sort', median(sortChange), median(sortFloor));
console.log(`once per list: search keys ${built.toFixed(0)} ms (made in slices between frames), name collation ${nameKeys.toFixed(0)} ms`);
