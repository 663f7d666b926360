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

/** The one-byte forms of the ASCII characters. */
const ASCII_CHARS = Array.from({ length: 128 }, (_, c) => String.fromCharCode(c));

/**
 * `text` with every character outside ASCII as a line break, which no word
 * holds: an ASCII word matches it exactly where it matches `text`. Joined from
 * one-byte parts, it is kept in the engine's one-byte form, which searches
 * several times faster than a text that held a Han character, or was cut or
 * joined from one, even when only ASCII is left.
 */
function asciiOnly(text: string): string {
  const chars = new Array<string>(text.length);
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    chars[i] = c < 0x80 ? ASCII_CHARS[c] : '\n';
  }
  return chars.join('');
}

/** A text read out in pinyin: every syllable, and each one's first letter. */
interface Spoken {
  /**
   * The syllables run together ("erji"); other characters stand for themselves,
   * those outside ASCII as line breaks (only ASCII words are read in pinyin).
   */
  full: string;
  /** Where a syllable begins in `full`: a word of pinyin may only start there. */
  starts: Uint8Array;
  /** The first letter of every character's reading ("ej"), one per character of the text. */
  initials: string;
  /** For each position of `full`, the character of the text it was read from. */
  from: Uint32Array;
}

/**
 * Each character's reading: a Han character's syllable, else the character
 * folded (asciiOnly). A syllable is lower-case ASCII already.
 */
function syllables(text: string): string[] {
  return pinyin(text, { toneType: 'none', type: 'array', v: true }).map((s) => (/^[a-z]+$/.test(s) ? oneByte(s) : asciiOnly(fold(s))));
}

// The library cuts some syllables out of texts that hold Han characters; one
// such piece makes all a run's keys two-byte. Each syllable is copied once.
const ONE_BYTE_SYLLABLES = new Map<string, string>();
function oneByte(syllable: string): string {
  let copy = ONE_BYTE_SYLLABLES.get(syllable);
  if (copy === undefined) ONE_BYTE_SYLLABLES.set(syllable, (copy = asciiOnly(syllable)));
  return copy;
}

function speak(text: string): Spoken {
  const parts = syllables(text);
  const full = parts.join('');
  // A word is ASCII: a reading that starts otherwise can never begin a match.
  const initials = parts.map((p) => (p === '' ? '\n' : p[0])).join('');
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
 * What an item is searched by, the name first: a word that is not ASCII, its
 * searched texts folded; an ASCII word, text by text, each one folded
 * (asciiOnly) and, where it has Han characters, its initials and its syllables.
 * Texts and readings are joined by line breaks: a word never holds one, so
 * none matches across two of them.
 */
interface ItemKeys {
  folded: string;
  nameEnd: number;
  /** The ASCII words' texts, to be joined by line breaks, and where a match may begin in each (null: anywhere). */
  latin: string[];
  latinStarts: (Uint8Array | null)[];
  /** How many of `latin` are the name's. */
  latinName: number;
}

/** One searched text's keys, made once per distinct text of a list. */
interface TextKeys {
  folded: string;
  latin: string;
  spoken: Spoken | null;
}

/**
 * One kind of key of a run of items, joined into one text (each item's part
 * followed by a line break), so that a word is looked for in one pass over
 * many items: item by item, the cost is reaching each item's own text.
 */
interface KeyText {
  text: string;
  /** Where each item's part ends and where its name's part ends, in `text`. */
  ends: Int32Array;
  nameEnds: Int32Array;
  /** Where a match may begin; null for anywhere. */
  starts: Uint8Array | null;
}

/** The keys of the items from `first` on, one KeyText per kind of word. */
interface KeyChunk {
  first: number;
  folded: KeyText;
  latin: KeyText;
}

/** Items per chunk: few enough that joining one fits in a slice of time. */
const CHUNK_ITEMS = 2048;

function joinKeys(parts: readonly { text: string; nameEnd: number; starts: Uint8Array | null }[]): KeyText {
  const text = parts.map((p) => p.text).join('\n');
  const ends = new Int32Array(parts.length);
  const nameEnds = new Int32Array(parts.length);
  const anywhere = parts.every((p) => p.starts === null);
  const starts = anywhere ? null : new Uint8Array(text.length);
  let at = 0;
  parts.forEach((p, k) => {
    nameEnds[k] = at + p.nameEnd;
    if (starts !== null) {
      if (p.starts === null) starts.fill(1, at, at + p.text.length);
      else starts.set(p.starts, at);
    }
    at += p.text.length;
    ends[k] = at;
    at += 1;
  });
  return { text, ends, nameEnds, starts };
}

/** The ASCII words' keys of a run of items: each item's texts joined by line breaks, as one part. */
function joinLatin(keys: readonly ItemKeys[]): KeyText {
  const text = keys.map((k) => k.latin.join('\n')).join('\n');
  const ends = new Int32Array(keys.length);
  const nameEnds = new Int32Array(keys.length);
  const anywhere = keys.every((k) => k.latinStarts.every((st) => st === null));
  const starts = anywhere ? null : new Uint8Array(text.length);
  let at = 0;
  keys.forEach((k, item) => {
    k.latin.forEach((piece, n) => {
      const st = k.latinStarts[n];
      if (starts !== null) {
        if (st === null) starts.fill(1, at, at + piece.length);
        else starts.set(st, at);
      }
      at += piece.length + 1;
      if (n + 1 === k.latinName) nameEnds[item] = at - 1;
    });
    ends[item] = at - 1;
  });
  return { text, ends, nameEnds, starts };
}

/**
 * Marks in `places` (by item, from `first` on) where `word` first matches each
 * item of `keys`: 0 in the name, 1 elsewhere; items it misses are left as they are.
 */
function markPlaces(keys: KeyText, word: string, first: number, places: Int8Array): void {
  const { text, ends, nameEnds, starts } = keys;
  let item = 0;
  for (let at = text.indexOf(word); at >= 0; ) {
    while (ends[item] <= at) item++;
    if (starts === null || starts[at] === 1) {
      places[first + item] = at < nameEnds[item] ? 0 : 1;
      // The first match decides: the name's part comes first.
      at = text.indexOf(word, ends[item]);
    } else {
      at = text.indexOf(word, at + 1);
    }
  }
}

/**
 * The search keys of one loaded list, made once per list: reading a text in
 * pinyin is the costly part, so it is done ahead in slices of time (`advance`)
 * or all at once when a search comes first (`complete`), never per keystroke.
 */
export class SearchIndex {
  private readonly chunks: KeyChunk[] = [];
  private pending: ItemKeys[] = [];
  private made = 0;
  // Categories, statuses and locations repeat from item to item.
  private readonly textKeys = new Map<string, TextKeys>();

  constructor(private readonly items: readonly Item[]) {}

  get done(): boolean {
    return this.made === this.items.length && this.pending.length === 0;
  }

  /** Makes keys for about `budgetMs`; true once every item has them. */
  advance(budgetMs: number): boolean {
    const end = performance.now() + budgetMs;
    while (!this.done) {
      const stop = Math.min(this.items.length, this.made + 64);
      while (this.made < stop) this.pending.push(this.keysOf(this.items[this.made++]));
      if (this.pending.length === CHUNK_ITEMS || this.made === this.items.length) this.seal();
      if (performance.now() >= end) break;
    }
    return this.done;
  }

  complete(): void {
    this.advance(Number.POSITIVE_INFINITY);
  }

  private seal(): void {
    const keys = this.pending;
    this.pending = [];
    this.chunks.push({
      first: this.made - keys.length,
      folded: joinKeys(keys.map((k) => ({ text: k.folded, nameEnd: k.nameEnd, starts: null }))),
      latin: joinLatin(keys),
    });
  }

  private keysOfText(text: string): TextKeys {
    let keys = this.textKeys.get(text);
    if (keys === undefined) {
      const folded = fold(text);
      keys = { folded, latin: asciiOnly(folded), spoken: HAN.test(text) ? speak(text) : null };
      this.textKeys.set(text, keys);
    }
    return keys;
  }

  /** A text's pinyin, read once per list: the rows' marks ask for it at every keystroke. */
  spoken(text: string): Spoken | null {
    return HAN.test(text) ? this.keysOfText(text).spoken : null;
  }

  private keysOf(item: Item): ItemKeys {
    const texts = searchedTexts(item).map((t) => this.keysOfText(t));
    const latin: string[] = [];
    const latinStarts: (Uint8Array | null)[] = [];
    let latinName = 0;
    texts.forEach((t, k) => {
      latin.push(t.latin);
      latinStarts.push(null);
      if (t.spoken !== null) {
        latin.push(t.spoken.initials, t.spoken.full);
        latinStarts.push(null, t.spoken.starts);
      }
      if (k === 0) latinName = latin.length;
    });
    return { folded: texts.map((t) => t.folded).join('\n'), nameEnd: texts[0].folded.length, latin, latinStarts, latinName };
  }

  // Where each word of the last search matched, by item: typing on keeps the
  // words before the one being typed.
  private lastPlaces = new Map<string, Int8Array>();

  /** By item, where `word` first matches: 0 in the name, 1 elsewhere, -1 nowhere. */
  private placesOf(word: string): Int8Array {
    const known = this.lastPlaces.get(word);
    if (known !== undefined) return known;
    const places = new Int8Array(this.items.length).fill(-1);
    const latin = ASCII_WORD.test(word);
    for (const chunk of this.chunks) markPlaces(latin ? chunk.latin : chunk.folded, word, chunk.first, places);
    return places;
  }

  /**
   * The items at the positions `order` gives, in that order, that hold every
   * word somewhere; those whose name holds one of the words come first.
   */
  find(order: ArrayLike<number>, words: readonly string[], keep: (item: Item) => boolean): Item[] {
    this.complete();
    const places = new Map<string, Int8Array>();
    for (const w of words) places.set(w, this.placesOf(w));
    this.lastPlaces = places;
    const byWord = words.map((w) => places.get(w) as Int8Array);
    const inName: Item[] = [];
    const elsewhere: Item[] = [];
    for (let n = 0; n < order.length; n++) {
      const i = order[n];
      let nameHit = false;
      let all = true;
      for (let w = 0; w < byWord.length; w++) {
        const place = byWord[w][i];
        if (place < 0) {
          all = false;
          break;
        }
        if (place === 0) nameHit = true;
      }
      if (!all) continue;
      const item = this.items[i];
      if (keep(item)) (nameHit ? inName : elsewhere).push(item);
    }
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
