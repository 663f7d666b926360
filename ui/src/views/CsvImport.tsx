import { FileSpreadsheet } from 'lucide-preact';
import { useRef, useState } from 'preact/hooks';
import { importRows } from '../api';
import { useCall } from '../calls';
import { CSV_COLUMNS } from '../csv/columns';
import { type Plan, importRowsOf } from '../csv/plan';
import { decodeBytes, detectSeparator, parseSheet } from '../csv/readFile';
import { useStore } from '../store';
import { CsvMapping, type LoadedFile, unevenText } from './CsvMapping';
import { MAX_IMPORT_BYTES, importSummaryText } from './ImportButton';
import { secondaryActionStyle } from './styles';

type Phase =
  | { step: 'idle' }
  | { step: 'reading'; name: string; share: number }
  /** `importing`: the rows sent, while the core has them. */
  | { step: 'mapping'; file: LoadedFile; importing?: number };

async function load(file: File, progress: (share: number) => void): Promise<LoadedFile> {
  const { text, encoding } = decodeBytes(new Uint8Array(await file.arrayBuffer()));
  const separator = detectSeparator(text);
  const { sheet, problems } = await parseSheet(text, separator, progress);
  return { name: file.name, encoding, separator, sheet, problems };
}

/** "导入 CSV": choose a file, map its columns, look at the preview, import. */
export function CsvImport({ onDone }: { onDone: (notice: string) => void }) {
  const store = useStore();
  const { call, alive } = useCall();
  const input = useRef<HTMLInputElement>(null);
  const [phase, setPhase] = useState<Phase>({ step: 'idle' });
  const idle = () => setPhase({ step: 'idle' });

  const chosen = async () => {
    const file = input.current?.files?.[0];
    // Cleared so that choosing the same file again still reports a change.
    if (input.current) input.current.value = '';
    if (!file || phase.step !== 'idle') return;
    if (file.size > MAX_IMPORT_BYTES) return store.setError('导入失败: 文件过大（超过 200 MB）');
    setPhase({ step: 'reading', name: file.name, share: 0 });
    try {
      const loaded = await load(file, (share) => alive.current && setPhase({ step: 'reading', name: file.name, share }));
      if (!alive.current) return;
      if (loaded.sheet.rows.length === 0) {
        idle();
        return store.setError('导入失败: 文件中没有数据行');
      }
      setPhase({ step: 'mapping', file: loaded });
    } catch (e) {
      idle();
      store.setError(`导入失败: ${String(e)}`);
    }
  };

  const start = async (file: LoadedFile, plan: Plan, leaveEmpty: boolean) => {
    const built = importRowsOf(plan, CSV_COLUMNS, leaveEmpty);
    if ('refused' in built) return store.setError(built.refused);
    setPhase({ step: 'mapping', file, importing: built.rows.length });
    const uneven = plan.uneven.length > 0 ? `；${unevenText(plan.uneven, file.sheet.header.length)}` : '';
    const done = await call(importRows(built.rows), (summary) => onDone(importSummaryText(summary) + uneven));
    // A refused import stays on the mapping as the user left it, to be put right there.
    if (alive.current) setPhase(done ? { step: 'idle' } : { step: 'mapping', file });
  };

  return (
    <>
      <button
        type="button"
        // Not disabled while busy: the dialog hands the focus back to it when it closes.
        onClick={() => phase.step === 'idle' && input.current?.click()}
        style={{ ...secondaryActionStyle, flex: 1 }}
      >
        <FileSpreadsheet size={16} /> 导入 CSV
      </button>
      <input
        ref={input}
        type="file"
        accept=".csv,.tsv,.txt,text/csv,text/tab-separated-values"
        onChange={chosen}
        style={{ display: 'none' }}
        aria-label="选择 CSV 文件"
      />
      {phase.step === 'reading' && (
        <p role="progressbar" class="csv-progress" aria-valuenow={Math.round(phase.share * 100)}>
          正在读取 {phase.name}… {Math.round(phase.share * 100)}%
        </p>
      )}
      {phase.step === 'mapping' && (
        <CsvMapping
          file={phase.file}
          importing={phase.importing}
          columns={CSV_COLUMNS}
          onCancel={idle}
          onImport={(plan, leaveEmpty) => void start(phase.file, plan, leaveEmpty)}
        />
      )}
    </>
  );
}
