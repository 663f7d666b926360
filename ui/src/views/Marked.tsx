import { matchedSpans } from '../search';

/** A text with the places the search words match in it marked. */
export function Marked({ text, words }: { text: string; words: readonly string[] }) {
  const spans = matchedSpans(text, words);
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
