import type { CSSProperties } from 'preact';

interface Props {
  value: string;
  options: readonly string[];
  onChange: (value: string) => void;
  /** The text of a first option that stands for no choice (the empty value). */
  none?: string;
  /** What the list chooses, for those who cannot see the fields around it. */
  label: string;
  style?: CSSProperties;
}

/** A list of plain texts, each option its own value. */
export function Select({ value, options, onChange, none, label, style }: Props) {
  return (
    <select value={value} aria-label={label} onChange={(e) => onChange(e.currentTarget.value)} style={style}>
      {none !== undefined && <option value="">{none}</option>}
      {options.map((o) => (
        <option key={o} value={o}>
          {o}
        </option>
      ))}
    </select>
  );
}
