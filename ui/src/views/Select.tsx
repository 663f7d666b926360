import type { CSSProperties } from 'preact';

interface Props {
  value: string;
  options: readonly string[];
  onChange: (value: string) => void;
  /** The text of a first option that stands for no choice (the empty value). */
  none?: string;
  style?: CSSProperties;
}

/** A list of plain texts, each option its own value. */
export function Select({ value, options, onChange, none, style }: Props) {
  return (
    <select value={value} onChange={(e) => onChange(e.currentTarget.value)} style={style}>
      {none !== undefined && <option value="">{none}</option>}
      {options.map((o) => (
        <option key={o} value={o}>
          {o}
        </option>
      ))}
    </select>
  );
}
