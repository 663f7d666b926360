import { Upload } from 'lucide-preact';
import { useRef } from 'preact/hooks';
import { importData } from '../api';
import { useCall } from '../calls';
import { useStore } from '../store';
import type { ImportSummary } from '../types';
import { importZip, isZip, zipSummaryText } from '../zipExchange';
import { secondaryActionStyle } from './styles';

/** The core refuses bigger texts too; checking here spares reading one into memory. A ZIP is never read here. */
export const MAX_IMPORT_BYTES = 200 * 1024 * 1024;

export const importSummaryText = (s: ImportSummary) =>
  `导入完成：新增 ${s.added} 项，更新 ${s.updated} 项，未变 ${s.unchanged} 项`;

/**
 * Opens the file chooser for an export: a document's text goes to the core as a
 * command's argument, the ZIP with photos and files as its bytes. `onDone` hears
 * what the import did, as a sentence.
 */
export function ImportButton({ onDone }: { onDone: (text: string) => void }) {
  const store = useStore();
  const { call } = useCall();
  const input = useRef<HTMLInputElement>(null);
  const busy = useRef(false);

  const chosen = async () => {
    const file = input.current?.files?.[0];
    // Cleared so that choosing the same file again still reports a change.
    if (input.current) input.current.value = '';
    if (!file || busy.current) return;
    busy.current = true;
    if (await isZip(file)) {
      await call(importZip(file), (summary) => onDone(zipSummaryText(summary)));
    } else if (file.size > MAX_IMPORT_BYTES) {
      store.setError('导入失败: 文件过大（超过 200 MB）');
    } else {
      await call(file.text().then(importData), (summary) => onDone(importSummaryText(summary)));
    }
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
        accept=".json,.zip,application/json,application/zip"
        onChange={chosen}
        style={{ display: 'none' }}
        aria-label="选择导入文件"
      />
    </>
  );
}
