import type { CSSProperties } from 'preact';
import { useLayoutEffect, useRef } from 'preact/hooks';

interface Props {
  value: number | undefined;
  onText: (text: string) => void;
  placeholder?: string;
  min?: number;
  max?: number;
  step?: number;
  style?: CSSProperties;
}

/**
 * A number field that leaves the user's text alone while they type. On the way
 * to "-3", ".5" or a new figure the text passes through "-", "." or nothing, which
 * read as no number; putting the stored fallback back at such a moment would
 * garble the entry ("1" emptied and then "3" would become "13"). The stored value
 * shows again once the user leaves the field or commits it with Enter.
 */
export function NumberInput({ value, onText, ...rest }: Props) {
  const ref = useRef<HTMLInputElement>(null);
  const typing = useRef(false);
  const showStored = () => {
    const el = ref.current;
    const text = value === undefined ? '' : String(value);
    if (el && el.value !== text) el.value = text;
  };
  useLayoutEffect(() => {
    if (!typing.current) showStored();
  });
  const commit = () => {
    typing.current = false;
    showStored();
  };
  return (
    <input
      ref={ref}
      type="number"
      onInput={(e) => {
        typing.current = true;
        onText(e.currentTarget.value);
      }}
      onBlur={commit}
      onKeyDown={(e) => e.key === 'Enter' && commit()}
      {...rest}
    />
  );
}
