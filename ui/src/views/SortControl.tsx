import { ArrowDownWideNarrow, ArrowUpNarrowWide } from 'lucide-preact';
import type { CSSProperties } from 'preact';
import { SORT_FIELDS, type SortChoice, type SortField } from '../sorting';

interface Props {
  sort: SortChoice;
  onChange: (sort: SortChoice) => void;
  listStyle: CSSProperties;
  buttonStyle: CSSProperties;
}

/** The field the list is sorted by, and a button that turns the direction. */
export function SortControl({ sort, onChange, listStyle, buttonStyle }: Props) {
  const Arrow = sort.descending ? ArrowDownWideNarrow : ArrowUpNarrowWide;
  const direction = sort.descending ? '降序' : '升序';
  return (
    <>
      <select
        aria-label="排序"
        value={sort.field}
        onChange={(e) => onChange({ ...sort, field: e.currentTarget.value as SortField })}
        style={listStyle}
      >
        {SORT_FIELDS.map(({ field, label }) => (
          <option key={field} value={field}>
            {label}
          </option>
        ))}
      </select>
      <button
        type="button"
        aria-label={direction}
        title={direction}
        onClick={() => onChange({ ...sort, descending: !sort.descending })}
        style={buttonStyle}
      >
        <Arrow size={16} />
      </button>
    </>
  );
}
