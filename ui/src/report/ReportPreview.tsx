import { FileSpreadsheet, FileText, Printer, X } from 'lucide-preact';
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { getReportInfo } from '../api';
import { useCall } from '../calls';
import { CSV_TYPE } from '../csv/writeCsv';
import { download, useDownloadOutcome } from '../download';
import { usePreferences } from '../preferences';
import { type ReportRequest, useStore } from '../store';
import { useModalFocus, wrapTab } from '../views/modalFocus';
import { reportCsv } from './csv';
import {
  csvFileName,
  DEFAULT_OPTIONS,
  EMPTY_INFO,
  type Grouping,
  makeReport,
  pdfFileName,
  type ReportInfo,
  type ReportOptions,
} from './model';
import { type ItemPictures, readPictures } from './photos';
import { loadPictures, type PrintMode, printPage } from './printing';
import { type LayoutProgress, ReportDocument } from './ReportDocument';

const GROUPINGS: { value: Grouping; label: string; column: string }[] = [
  { value: 'location', label: '按位置', column: '位置' },
  { value: 'category', label: '按分类', column: '分类' },
];

function scopeText(request: ReportRequest, options: ReportOptions): string {
  const which = request.scope === 'all' ? '全部物品' : '物品页当前搜索与筛选显示的物品';
  return options.leaveOutDisposed ? `${which}（不含已处理的物品）` : which;
}

/**
 * The report over the whole window: its options and actions above, the sheets
 * as they will print below. Escape or "关闭" returns to the page under it.
 */
export function ReportPreview({ request }: { request: ReportRequest }) {
  const store = useStore();
  const { call, alive } = useCall();
  const prefs = usePreferences();
  const currency = prefs.settings.currency_symbol;
  const [options, setOptions] = useState<ReportOptions>(DEFAULT_OPTIONS);
  const [info, setInfo] = useState<ReportInfo>(EMPTY_INFO);
  const [pictures, setPictures] = useState<Map<string, ItemPictures> | null>(null);
  const [status, setStatus] = useState('');
  const [layout, setLayout] = useState<LayoutProgress | null>(null);
  const [busy, setBusy] = useState(false);
  const panel = useRef<HTMLDivElement>(null);
  const first = useRef<HTMLButtonElement>(null);
  const paper = useRef<HTMLDivElement>(null);
  useModalFocus(panel, first);
  useDownloadOutcome((path) => setStatus(`已导出到 ${path}`));

  // Laid out once what the cover and the figures need is here: a long report is not laid out twice.
  const [inputs, setInputs] = useState(false);
  useLayoutEffect(() => {
    void Promise.all([prefs.read(), call(getReportInfo(), setInfo, { quiet: true })]).then(
      () => alive.current && setInputs(true),
    );
  }, []);
  // Read once, the first time they are wanted; turning them off only hides them.
  const picturesAsked = useRef(false);
  useEffect(() => {
    if (!options.withPhotos || picturesAsked.current) return;
    picturesAsked.current = true;
    void readPictures(
      request.items.map((i) => i.id),
      (done, of) => alive.current && setStatus(done < of ? `正在读取照片 ${done}/${of}` : ''),
      () => !alive.current,
    ).then((read) => alive.current && setPictures(read));
  }, [options.withPhotos]);

  const report = useMemo(() => makeReport(request.items, options), [request.items, options]);
  const title = `家庭物品清单 ${report.made}`;
  // The window's title names what is shown, and a PDF takes its title from it.
  useLayoutEffect(() => {
    const before = document.title;
    document.title = title;
    return () => void (document.title = before);
  }, [title]);

  const close = () => store.closeReport();
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || e.isComposing) return;
      // The page under the preview hears nothing of it.
      e.stopPropagation();
      e.preventDefault();
      if (!busy) close();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [busy]);

  const ready = layout !== null && layout.sheets > 0 && layout.drawn === layout.sheets;
  const readyNow = useRef(ready);
  readyNow.current = ready;
  // Asked for while the sheets are still coming, the print waits for the last of them.
  const allDrawn = async () => {
    while (!readyNow.current && alive.current) await new Promise((r) => setTimeout(r, 50));
  };
  const print = async (mode: PrintMode) => {
    if (busy || !paper.current) return;
    setBusy(true);
    await allDrawn();
    if (!alive.current || !paper.current) return;
    await loadPictures(paper.current, (done, of) => setStatus(done < of ? `正在载入图片 ${done}/${of}` : ''));
    setStatus(mode === 'pdf' ? '正在生成 PDF…' : '正在打印…');
    const done = await call(printPage(mode, pdfFileName(report.made), title), (outcome) => {
      setStatus(outcome.path ? `已保存到 ${outcome.path}` : '');
    });
    if (!done && alive.current) setStatus('');
    if (alive.current) setBusy(false);
  };
  const exportCsv = () => download(reportCsv(report), csvFileName(report.made), CSV_TYPE);
  const setOption = <K extends keyof ReportOptions>(key: K, value: ReportOptions[K]) =>
    setOptions((o) => ({ ...o, [key]: value }));
  const grouping = GROUPINGS.find((g) => g.value === options.grouping)!;
  const picturesWanted = options.withPhotos && pictures === null;
  const drawing =
    !inputs || picturesWanted
      ? '正在准备报告…'
      : layout === null || layout.sheets === 0
        ? `正在排版 ${layout?.measured ?? 0}/${layout?.blocks ?? 0}`
        : layout.drawn < layout.sheets
          ? `正在绘制 ${layout.drawn}/${layout.sheets} 页`
          : '';

  return (
    <div
      ref={panel}
      className="report-preview"
      role="dialog"
      aria-modal="true"
      aria-label="报告预览"
      onKeyDown={(e) => e.key === 'Tab' && panel.current && wrapTab(e, panel.current)}
    >
      <div className="report-toolbar">
        <div className="report-options" role="group" aria-label="分组">
          {GROUPINGS.map((g, k) => (
            <button
              key={g.value}
              ref={k === 0 ? first : undefined}
              type="button"
              className="report-toggle"
              aria-pressed={options.grouping === g.value}
              onClick={() => setOption('grouping', g.value)}
            >
              {g.label}
            </button>
          ))}
        </div>
        <label className="report-check">
          <input
            type="checkbox"
            checked={options.leaveOutDisposed}
            onChange={(e) => setOption('leaveOutDisposed', e.currentTarget.checked)}
          />
          不含已处理
        </label>
        <label className="report-check">
          <input
            type="checkbox"
            checked={options.withPhotos}
            onChange={(e) => setOption('withPhotos', e.currentTarget.checked)}
          />
          包含照片
        </label>
        <span className="report-status" role="status">
          {status || drawing || (ready ? `共 ${layout.sheets} 页` : '')}
        </span>
        <button type="button" className="report-action" disabled={busy} onClick={exportCsv}>
          <FileSpreadsheet size={16} /> 导出明细 CSV
        </button>
        <button type="button" className="report-action" disabled={busy} onClick={() => void print('print')}>
          <Printer size={16} /> 打印
        </button>
        <button
          type="button"
          className="report-action report-action-main"
          disabled={busy}
          onClick={() => void print('pdf')}
        >
          <FileText size={16} /> 保存为 PDF
        </button>
        <button type="button" className="report-action" disabled={busy} onClick={close}>
          <X size={16} /> 关闭
        </button>
      </div>
      <div className="report-pages" ref={paper}>
        {inputs && !picturesWanted && (
          <ReportDocument
            report={report}
            info={info}
            currency={currency}
            pictures={options.withPhotos ? pictures : null}
            scope={scopeText(request, options)}
            groupLabel={grouping.column}
            onProgress={setLayout}
          />
        )}
      </div>
    </div>
  );
}
