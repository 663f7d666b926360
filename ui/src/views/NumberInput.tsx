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
 * A number field that shows the stored number without fighting the user's
 * typing: the text is replaced only when it reads as a different number (so
 * "12." stays while 12 is stored), or when the field was emptied and the stored
 * value is a fallback that must reappear at once.
 */
export function NumberInput({ value, onText, ...rest }: Props) {
  const ref = useRef<HTMLInputElement>(null);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el || value === undefined) return;
    if ((value === 0 && el.value === '') || Number(el.value) !== value) el.value = String(value);
  });
  return <input ref={ref} type="number" onInput={(e) => onText(e.currentTarget.value)} {...rest} />;
}
