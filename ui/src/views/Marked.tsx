import { type SearchIndex, matchedSpans } from '../search';

interface Props {
  text: string;
  words: readonly string[];
  /** The list's index, which keeps each text's pinyin once read. */
  index: SearchIndex;
}

/** A text with the places the search words match in it marked. */
export function Marked({ text, words, index }: Props) {
  const spans = matchedSpans(text, words, (t) => index.spoken(t));
  if (spans.length === 0) return <>{text}</>;
  const pieces = [];
  let at = 0;
  for (const [start, end] of spans) {
    if (start > at) pieces.push(text.slice(at, start));
    pieces.push(<mark key={start}>{text.slice(start, end)}</mark>);
    at = end;
  }
  if (at < text.length) pieces.push(text.slice(at));
  return <>{pieces}</>;
}
