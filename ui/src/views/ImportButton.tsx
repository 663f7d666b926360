import { Upload } from 'lucide-preact';
import { useRef } from 'preact/hooks';
import { importData } from '../api';
import { useCall } from '../calls';
import { useStore } from '../store';
import type { ImportSummary } from '../types';
import { secondaryActionStyle } from './styles';

/** The core refuses bigger texts too; checking here spares reading one into memory. */
export const MAX_IMPORT_BYTES = 200 * 1024 * 1024;

export const importSummaryText = (s: ImportSummary) =>
  `导入完成：新增 ${s.added} 项，更新 ${s.updated} 项，未变 ${s.unchanged} 项`;

const importFile = async (file: File) => importData(await file.text());

/** Opens the file chooser for an export document and hands its text to the core. */
export function ImportButton({ onDone }: { onDone: (summary: ImportSummary) => void }) {
  const store = useStore();
  const { call } = useCall();
  const input = useRef<HTMLInputElement>(null);
  const busy = useRef(false);

  const chosen = async () => {
    const file = input.current?.files?.[0];
    // Cleared so that choosing the same file again still reports a change.
    if (input.current) input.current.value = '';
    if (!file || busy.current) return;
    if (file.size > MAX_IMPORT_BYTES) return store.setError('导入失败: 文件过大（超过 200 MB）');
    busy.current = true;
    await call(importFile(file), onDone);
    busy.current = false;
  };

  return (
    <>
      <button type="button" onClick={() => input.current?.click()} style={{ ...secondaryActionStyle, flex: 1 }}>
        <Upload size={16} /> 导入数据
      </button>
      <input
        ref={input}
        type="file"
        accept=".json,application/json"
        onChange={chosen}
        style={{ display: 'none' }}
        aria-label="选择导入文件"
      />
    </>
  );
}
