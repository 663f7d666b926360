import type { CSSProperties } from 'preact';
import { useId } from 'preact/hooks';

interface Props {
  /** Shown in the empty field and read out for it. */
  label: string;
  value: string;
  suggestions: readonly string[];
  onInput: (value: string) => void;
  style?: CSSProperties;
}

/** A text field that takes any text and offers the given ones as it is typed into. */
export function SuggestedField({ label, value, suggestions, onInput, style }: Props) {
  const list = useId();
  return (
    <>
      {/* Without autocomplete="off" the browser mixes what it remembers into the suggestions. */}
      <input
        placeholder={label}
        aria-label={label}
        list={list}
        autoComplete="off"
        value={value}
        onInput={(e) => onInput(e.currentTarget.value)}
        style={style}
      />
      <datalist id={list}>
        {suggestions.map((s) => (
          <option key={s} value={s} />
        ))}
      </datalist>
    </>
  );
}
