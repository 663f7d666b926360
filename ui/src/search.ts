import { pinyin } from 'pinyin-pro';
import type { Item } from './types';

/**
 * The form texts are compared in: full-width letters, digits and spaces as
 * their half-width forms (NFKC), and no letter case.
 */
export const fold = (text: string) => text.normalize('NFKC').toLowerCase();

/** The words of a search text; each must be found somewhere in an item. */
export function searchWords(text: string): string[] {
  return fold(text)
    .split(/\s+/)
    .filter((w) => w !== '');
}

const HAN = /[\u3400-\u9fff\uf900-\ufaff]/;
const ASCII_WORD = /^[\x21-\x7e]+$/;

/** A text read out in pinyin: every syllable, and each one's first letter. */
interface Spoken {
  /** The syllables run together ("erji"); other characters stand for themselves. */
  full: string;
  /** Where a syllable begins in `full`: a word of pinyin may only start there. */
  starts: Uint8Array;
  /** The first letter of every character's reading ("ej"), one per character of the text. */
  initials: string;
  /** For each position of `full`, the character of the text it was read from. */
  from: Uint32Array;
}

/** Each character's reading: a Han character's syllable, else the character folded. */
function syllables(text: string): string[] {
  // A syllable is lower-case ASCII already; only the other characters need folding.
  return pinyin(text, { toneType: 'none', type: 'array', v: true }).map((s) => (/^[a-z]+$/.test(s) ? s : fold(s)));
}

function speak(text: string): Spoken {
  const parts = syllables(text);
  let full = '';
  let initials = '';
  for (const p of parts) {
    full += p;
    // A word is ASCII: a reading that starts otherwise can never begin a match.
    initials += p !== '' && p.charCodeAt(0) < 0x80 ? p[0] : '\n';
  }
  const starts = new Uint8Array(full.length);
  const from = new Uint32Array(full.length);
  let at = 0;
  parts.forEach((p, char) => {
    if (p !== '') starts[at] = 1;
    for (let k = 0; k < p.length; k++) from[at + k] = char;
    at += p.length;
  });
  return { full, starts, initials, from };
}

/** Where `word` begins a run of syllables in `spoken`, from position `after` on; -1 when nowhere. */
function spokenAt(spoken: Pick<Spoken, 'full' | 'starts'>, word: string, after = 0): number {
  for (let i = spoken.full.indexOf(word, after); i >= 0; i = spoken.full.indexOf(word, i + 1)) {
    if (spoken.starts[i]) return i;
  }
  return -1;
}

/** The pinyin keys of one text or of several joined: a Spoken without its way back to the characters. */
type Readings = Pick<Spoken, 'full' | 'starts' | 'initials'>;

/** Texts joined by a line break: a word never holds one, so none matches across two of them. */
function joinReadings(parts: readonly (Readings | null)[], texts: readonly string[]): Readings {
  const spoken = parts.map((p, k) => p ?? speakPlain(texts[k]));
  const full = spoken.map((p) => p.full).join('\n');
  const starts = new Uint8Array(full.length);
  let at = 0;
  for (const p of spoken) {
    starts.set(p.starts, at);
    at += p.full.length + 1;
  }
  return { full, starts, initials: spoken.map((p) => p.initials).join('\n') };
}

const NOTHING_SPOKEN: Readings = { full: '', starts: new Uint8Array(0), initials: '' };

/**
 * A text without Han characters as pinyin would read it: every character its
 * own syllable. Only the lengths of the name's part matter (where the name
 * ends), so the initials need not line up with the characters here.
 */
function speakPlain(text: string): Readings {
  if (text === '') return NOTHING_SPOKEN;
  const full = fold(text);
  return { full, starts: new Uint8Array(full.length).fill(1), initials: full.replace(/[^\x00-\x7f]/g, '\n') };
}

/**
 * The text fields searched besides the name (never dates, times or numbers);
 * those an item does not have count as empty.
 */
const OTHER_FIELDS = ['category', 'location', 'notes', 'status', 'brand', 'model', 'serial_number', 'purchase_place'] as const;

function searchedTexts(item: Item): string[] {
  const fields = item as unknown as Partial<Record<(typeof OTHER_FIELDS)[number], unknown>>;
  return [item.name, ...OTHER_FIELDS.map((f) => (typeof fields[f] === 'string' ? (fields[f] as string) : ''))];
}

/**
 * What an item is searched by: all its searched texts folded and joined, the
 * name first, and their pinyin when any holds a Han character. A match that
 * begins before the name's end is in the name.
 */
interface ItemKeys {
  folded: string;
  nameEnd: number;
  spoken: Readings | null;
  spokenNameEnd: number;
  initialsNameEnd: number;
}

/** Where a word first matches an item's keys: 0 in the name, 1 elsewhere, -1 nowhere. */
function placeOf(keys: ItemKeys, word: string, latin: boolean): number {
  const at = keys.folded.indexOf(word);
  if (at >= 0 && at < keys.nameEnd) return 0;
  const s = keys.spoken;
  if (s !== null && latin) {
    const initial = s.initials.indexOf(word);
    if (initial >= 0 && initial < keys.initialsNameEnd) return 0;
    const full = spokenAt(s, word);
    if (full >= 0 && full < keys.spokenNameEnd) return 0;
    if (initial >= 0 || full >= 0) return 1;
  }
  return at >= 0 ? 1 : -1;
}

/**
 * The search keys of one loaded list, made once per list: reading a text in
 * pinyin is the costly part, so it is done ahead in slices of time (`advance`)
 * or all at once when a search comes first (`complete`), never per keystroke.
 */
export class SearchIndex {
  private readonly keys: ItemKeys[] = [];
  // Categories, statuses and locations repeat from item to item.
  private readonly spokenTexts = new Map<string, Spoken>();

  constructor(private readonly items: readonly Item[]) {}

  get done(): boolean {
    return this.keys.length === this.items.length;
  }

  /** Makes keys for about `budgetMs`; true once every item has them. */
  advance(budgetMs: number): boolean {
    const end = performance.now() + budgetMs;
    while (!this.done) {
      const stop = Math.min(this.items.length, this.keys.length + 64);
      while (this.keys.length < stop) this.keys.push(this.keysOf(this.items[this.keys.length]));
      if (performance.now() >= end) break;
    }
    return this.done;
  }

  complete(): void {
    this.advance(Number.POSITIVE_INFINITY);
  }

  /** A text's pinyin, read once per list: the rows' marks ask for it at every keystroke. */
  spoken(text: string): Spoken | null {
    if (!HAN.test(text)) return null;
    let spoken = this.spokenTexts.get(text);
    if (spoken === undefined) this.spokenTexts.set(text, (spoken = speak(text)));
    return spoken;
  }

  private keysOf(item: Item): ItemKeys {
    const texts = searchedTexts(item);
    const foldedName = fold(item.name);
    const folded = [foldedName, ...texts.slice(1).map(fold)].join('\n');
    const parts = texts.map((t) => this.spoken(t));
    if (parts.every((p) => p === null)) {
      return { folded, nameEnd: foldedName.length, spoken: null, spokenNameEnd: 0, initialsNameEnd: 0 };
    }
    const name = parts[0] ?? speakPlain(item.name);
    return {
      folded,
      nameEnd: foldedName.length,
      spoken: joinReadings(parts, texts),
      spokenNameEnd: name.full.length,
      initialsNameEnd: name.initials.length,
    };
  }

  // The last search: what it ran over, its words and the positions in `order` it matched.
  private last: { order: ArrayLike<number>; words: readonly string[]; matched: Uint32Array } | null = null;

  /**
   * The items at the positions `order` gives, in that order, that hold every
   * word somewhere; those whose name holds one of the words come first.
   */
  find(order: ArrayLike<number>, words: readonly string[], keep: (item: Item) => boolean): Item[] {
    this.complete();
    const latin = words.map((w) => ASCII_WORD.test(w));
    // A word typed longer, or one more word, can only narrow what was found:
    // then only the items found last time need looking at.
    const last = this.last;
    const narrowing =
      last !== null &&
      last.order === order &&
      last.words.length <= words.length &&
      last.words.every((w, k) => words[k].startsWith(w));
    const candidates = narrowing ? last.matched : null;
    const count = candidates ? candidates.length : order.length;
    const matched = new Uint32Array(count);
    let found = 0;
    const inName: Item[] = [];
    const elsewhere: Item[] = [];
    for (let n = 0; n < count; n++) {
      const at = candidates ? candidates[n] : n;
      const i = order[at];
      const keys = this.keys[i];
      let nameHit = false;
      let all = true;
      for (let w = 0; w < words.length; w++) {
        const place = placeOf(keys, words[w], latin[w]);
        if (place < 0) {
          all = false;
          break;
        }
        if (place === 0) nameHit = true;
      }
      if (!all) continue;
      matched[found++] = at;
      const item = this.items[i];
      if (keep(item)) (nameHit ? inName : elsewhere).push(item);
    }
    this.last = { order, words, matched: matched.subarray(0, found) };
    return inName.length === 0 ? elsewhere : elsewhere.length === 0 ? inName : inName.concat(elsewhere);
  }
}

/** A stretch of a text, in UTF-16 positions: [start, end). */
export type Span = [number, number];

/**
 * Where the words show in a text, merged and in order, as the row marks them:
 * each place a word matches the text folded, or its pinyin in full or by initials.
 */
export function matchedSpans(
  text: string,
  words: readonly string[],
  spokenOf: (text: string) => Spoken | null = (t) => (HAN.test(t) ? speak(t) : null),
): Span[] {
  if (words.length === 0 || text === '') return [];
  // Fold character by character, so that every folded position knows its character.
  const chars = Array.from(text);
  const offsets: number[] = [];
  let folded = '';
  const foldedFrom: number[] = [];
  let offset = 0;
  chars.forEach((c, k) => {
    offsets.push(offset);
    offset += c.length;
    const f = fold(c);
    folded += f;
    for (let j = 0; j < f.length; j++) foldedFrom.push(k);
  });
  offsets.push(offset);

  const spans: Span[] = [];
  const charSpan = (first: number, last: number) => spans.push([offsets[first], offsets[last + 1]]);
  const spoken = spokenOf(text);
  for (const word of words) {
    for (let i = folded.indexOf(word); i >= 0; i = folded.indexOf(word, i + 1)) {
      charSpan(foldedFrom[i], foldedFrom[i + word.length - 1]);
    }
    if (!spoken || !ASCII_WORD.test(word)) continue;
    for (let i = spoken.initials.indexOf(word); i >= 0; i = spoken.initials.indexOf(word, i + 1)) {
      charSpan(i, i + word.length - 1);
    }
    for (let i = spokenAt(spoken, word); i >= 0; i = spokenAt(spoken, word, i + 1)) {
      charSpan(spoken.from[i], spoken.from[i + word.length - 1]);
    }
  }
  spans.sort((a, b) => a[0] - b[0]);
  const merged: Span[] = [];
  for (const s of spans) {
    const last = merged.at(-1);
    if (last && s[0] <= last[1]) last[1] = Math.max(last[1], s[1]);
    else merged.push([s[0], s[1]]);
  }
  return merged;
}
