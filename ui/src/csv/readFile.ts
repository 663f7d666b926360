import Papa from 'papaparse';
import type { Sheet } from './plan';

export type Encoding = 'UTF-8' | 'GB18030' | 'UTF-16LE' | 'UTF-16BE';
export type Separator = ',' | ';' | '\t';

export const SEPARATOR_NAMES: Record<Separator, string> = { ',': '逗号', ';': '分号', '\t': '制表符' };

/**
 * The file's text. A byte-order mark names the encoding; without one, text
 * that is valid UTF-8 is taken as such, and anything else as GB18030, which
 * is what Chinese Excel and WPS write by default ("ANSI" there).
 */
export function decodeBytes(bytes: Uint8Array): { text: string; encoding: Encoding } {
  const marks: [number[], Encoding][] = [
    [[0xef, 0xbb, 0xbf], 'UTF-8'],
    [[0xff, 0xfe], 'UTF-16LE'],
    [[0xfe, 0xff], 'UTF-16BE'],
  ];
  for (const [mark, encoding] of marks) {
    if (mark.every((b, i) => bytes[i] === b))
      return { text: new TextDecoder(encoding.toLowerCase()).decode(bytes.subarray(mark.length)), encoding };
  }
  try {
    return { text: new TextDecoder('utf-8', { fatal: true }).decode(bytes), encoding: 'UTF-8' };
  } catch {
    return { text: new TextDecoder('gb18030').decode(bytes), encoding: 'GB18030' };
  }
}

// Enough rows to outvote a first line that says otherwise, parsed three times.
const SAMPLE_CHARS = 256 * 1024;

/**
 * The separator that cuts the most rows of the sample into the same number of
 * fields, more than one. The whole sample votes, not the first line: a title
 * line or a comma decimal in it does not decide.
 */
export function detectSeparator(text: string): Separator {
  const sample = text.slice(0, SAMPLE_CHARS);
  let best: Separator = ',';
  let bestScore = -1;
  for (const separator of [',', ';', '\t'] as Separator[]) {
    const rows = Papa.parse<string[]>(sample, { delimiter: separator, skipEmptyLines: 'greedy' }).data;
    // The last row of a cut sample may be partial.
    if (sample.length < text.length) rows.pop();
    const widths = new Map<number, number>();
    for (const row of rows) widths.set(row.length, (widths.get(row.length) ?? 0) + 1);
    let score = 0;
    for (const [width, count] of widths) if (width > 1) score = Math.max(score, count * 1000 + width);
    if (score > bestScore) [best, bestScore] = [separator, score];
  }
  return best;
}

/** What the parser refused, as row numbers with the reason. */
export interface ParseProblem {
  line: number;
  text: string;
}

const PROBLEM_TEXT: Record<string, string> = {
  MissingQuotes: '引号没有闭合',
  InvalidQuotes: '引号位置不对',
};

// A chunk of text parsed between two turns of the event loop.
const CHUNK_CHARS = 512 * 1024;

/**
 * The text cut into a sheet, chunk by chunk with the window free between
 * chunks; `progress` hears the share of the text done. Rows whose every cell
 * is blank are left out but keep their numbers counted.
 */
export function parseSheet(
  text: string,
  delimiter: Separator,
  progress: (share: number) => void = () => {},
): Promise<{ sheet: Sheet; problems: ParseProblem[] }> {
  return new Promise((resolve, reject) => {
    const all: string[][] = [];
    const problems: ParseProblem[] = [];
    Papa.parse<string[]>(text, {
      delimiter,
      chunkSize: CHUNK_CHARS,
      chunk(results: Papa.ParseResult<string[]>, parser: Papa.Parser) {
        for (const e of results.errors)
          if (e.type === 'Quotes' && e.row !== undefined)
            problems.push({ line: all.length + e.row + 1, text: PROBLEM_TEXT[e.code] ?? e.message });
        for (const row of results.data) all.push(row);
        progress(Math.min(1, results.meta.cursor / Math.max(1, text.length)));
        parser.pause();
        setTimeout(() => parser.resume(), 0);
      },
      complete() {
        const [header = [], ...rest] = all;
        const rows: Sheet['rows'] = [];
        rest.forEach((cells, i) => {
          if (cells.some((c) => c.trim() !== '')) rows.push({ line: i + 2, cells });
        });
        resolve({ sheet: { header, rows }, problems });
      },
      error: reject,
    });
  });
}
