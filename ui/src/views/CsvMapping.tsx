import { useMemo, useRef, useState } from 'preact/hooks';
import type { CsvColumn } from '../csv/columns';
import { JOINED_FIELDS, guessMapping } from '../csv/guess';
import { type Mapping, type Plan, type Sheet, firstProblem, planImport, problemCount } from '../csv/plan';
import { type Encoding, type ParseProblem, SEPARATOR_NAMES, type Separator } from '../csv/readFile';
import { useModalFocus, wrapTab } from './modalFocus';
import { accentFill, fieldStyle, secondaryActionStyle } from './styles';

export const PREVIEW_ROWS = 20;
// Row numbers named in a notice before the rest are only counted.
const LISTED_LINES = 10;

/** A file read and cut into cells, waiting for its columns to be mapped. */
export interface LoadedFile {
  name: string;
  encoding: Encoding;
  separator: Separator;
  sheet: Sheet;
  problems: ParseProblem[];
}

const linesText = (lines: readonly number[]) =>
  lines.length <= LISTED_LINES
    ? `第 ${lines.join('、')} 行`
    : `第 ${lines.slice(0, LISTED_LINES).join('、')} 行等 ${lines.length} 行`;

export const unevenText = (lines: readonly number[], width: number) =>
  `${linesText(lines)}的列数与标题行（${width} 列）不同：缺少的单元格按空白导入，多出的不导入`;

interface Props {
  file: LoadedFile;
  columns: readonly CsvColumn[];
  /** The number of rows the core is importing; the dialog waits meanwhile. */
  importing?: number;
  onCancel: () => void;
  /** `leaveEmpty`: unreadable cells are imported as empty rather than refusing the file. */
  onImport: (plan: Plan, leaveEmpty: boolean) => void;
}

/** Each column of the file beside the field it goes to, and the first rows as they will be stored. */
export function CsvMapping({ file, columns, importing, onCancel, onImport }: Props) {
  const { sheet } = file;
  const [mapping, setMapping] = useState<Mapping>(() => guessMapping(sheet.header, columns));
  const [leaveEmpty, setLeaveEmpty] = useState(false);
  const panel = useRef<HTMLDivElement>(null);
  const firstChoice = useRef<HTMLSelectElement>(null);
  useModalFocus(panel, firstChoice);

  const plan = useMemo(() => planImport(sheet, mapping, columns), [sheet, mapping, columns]);
  const problems = useMemo(() => problemCount(plan), [plan]);
  const first = useMemo(() => firstProblem(plan, columns), [plan, columns]);
  const shownKeys = columns.filter((c) => mapping.includes(c.key as string));
  const hasName = mapping.includes('name');

  const choose = (at: number, key: string | null) =>
    setMapping((m) =>
      m.map((k, i) => (i === at ? key : key !== null && k === key && !JOINED_FIELDS.has(key) ? null : k)),
    );

  const sample = (at: number) => sheet.rows.find((r) => (r.cells[at] ?? '').trim() !== '')?.cells[at] ?? '';

  return (
    <div class="modal-backdrop">
      <div
        ref={panel}
        class="modal csv-mapping"
        role="dialog"
        aria-modal="true"
        aria-label="导入 CSV"
        tabIndex={-1}
        onKeyDown={(e) => {
          if (e.key === 'Escape' && importing === undefined) onCancel();
          else if (e.key === 'Tab' && panel.current) wrapTab(e, panel.current);
        }}
      >
        <h3>导入 CSV：{file.name}</h3>
        <p class="csv-facts">
          编码 {file.encoding} · 分隔符 {SEPARATOR_NAMES[file.separator]} · {sheet.rows.length} 行
        </p>
        {file.problems.length > 0 && (
          <p class="csv-refusal" role="alert">
            {file.problems.slice(0, LISTED_LINES).map((p) => `第 ${p.line} 行: ${p.text}`).join('；')}，无法导入
          </p>
        )}
        {plan.uneven.length > 0 && <p class="csv-notice">{unevenText(plan.uneven, sheet.header.length)}</p>}

        <table class="csv-table" aria-label="列的对应">
          <thead>
            <tr>
              <th>文件中的列</th>
              <th>第一个值</th>
              <th>导入为</th>
            </tr>
          </thead>
          <tbody>
            {sheet.header.map((header, at) => (
              <tr key={at}>
                <td>{header || `第 ${at + 1} 列`}</td>
                <td class="csv-sample">{sample(at)}</td>
                <td>
                  <select
                    ref={at === 0 ? firstChoice : undefined}
                    aria-label={`${header || `第 ${at + 1} 列`} 导入为`}
                    value={mapping[at] ?? ''}
                    onChange={(e) => choose(at, e.currentTarget.value || null)}
                    style={{ ...fieldStyle, padding: '4px 8px' }}
                  >
                    <option value="">不导入</option>
                    {columns.map((c) => (
                      <option key={c.key} value={c.key}>
                        {c.label}
                      </option>
                    ))}
                  </select>
                </td>
              </tr>
            ))}
          </tbody>
        </table>

        <h4>预览（前 {Math.min(PREVIEW_ROWS, plan.rows.length)} 行）</h4>
        <div class="csv-preview">
          <table class="csv-table" aria-label="预览">
            <thead>
              <tr>
                <th>行</th>
                {shownKeys.map((c) => (
                  <th key={c.key}>{c.label}</th>
                ))}
              </tr>
            </thead>
            <tbody>
              {plan.rows.slice(0, PREVIEW_ROWS).map((row) => (
                <tr key={row.line}>
                  <td class="csv-line">{row.line}</td>
                  {shownKeys.map(({ key }) => {
                    const why = row.errors[key];
                    return why ? (
                      <td key={key} class="csv-bad" title={why}>
                        {why}
                      </td>
                    ) : (
                      <td key={key}>{String(row.values[key] ?? '')}</td>
                    );
                  })}
                </tr>
              ))}
            </tbody>
          </table>
        </div>

        {!hasName && <p class="csv-refusal">请为“名称”选择一列</p>}
        {hasName && first && (
          <div class="csv-notice">
            <p>
              有 {problems} 处值无法识别，首处：{first}
            </p>
            <label>
              <input type="checkbox" checked={leaveEmpty} onChange={(e) => setLeaveEmpty(e.currentTarget.checked)} />{' '}
              无法识别的值留空，照常导入
            </label>
          </div>
        )}
        <div class="modal-actions">
          {importing !== undefined && (
            <p role="progressbar" class="csv-progress">
              正在导入 {importing} 行…
            </p>
          )}
          <button type="button" disabled={importing !== undefined} onClick={onCancel} style={secondaryActionStyle}>
            取消
          </button>
          <button
            type="button"
            disabled={!hasName || file.problems.length > 0 || importing !== undefined}
            onClick={(e) => e.detail <= 1 && onImport(plan, leaveEmpty)}
            style={{ ...secondaryActionStyle, ...accentFill, fontWeight: 600 }}
          >
            导入 {sheet.rows.length} 行
          </button>
        </div>
      </div>
    </div>
  );
}
