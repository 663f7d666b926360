import { Archive, Download, FileSpreadsheet } from 'lucide-preact';
import type { ComponentChildren, CSSProperties } from 'preact';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { exportData, getItems, getPageState, getSettings, saveSettings, setPageState, wipeAllData } from '../api';
import { useCall } from '../calls';
import { singleClick } from '../hooks';
import { CSV_FILE_NAME, CSV_TYPE, itemsCsv } from '../csv/writeCsv';
import { download, useDownloadOutcome } from '../download';
import { DEFAULT_SETTINGS } from '../preferences';
import { parseMinutes } from '../rules';
import { useStore } from '../store';
import type { AppSettings } from '../types';
import { REMINDER_DAYS_KEY, reminderDays } from '../warranty';
import { BackupsPanel, restoredText } from './BackupsPanel';
import { CsvImport } from './CsvImport';
import { ChangePassword } from './ChangePassword';
import { ImportButton } from './ImportButton';
import { NumberInput } from './NumberInput';
import { ReportInfoPanel } from './ReportInfoPanel';
import { fieldStyle, primaryButtonStyle, secondaryActionStyle } from './styles';
import { WipeButton } from './WipeButton';
import { downloadEverything } from '../zipExchange';

export const SAVED_FLAG_MS = 2000;
export const EXPORT_FILE_NAME = 'items_export.json';

const textSettings: [key: 'default_category' | 'currency_symbol', label: string][] = [
  ['default_category', '默认分类'],
  ['currency_symbol', '货币符号'],
];

const labelStyle: CSSProperties = {
  display: 'block',
  fontSize: '13px',
  color: 'var(--text-secondary)',
  marginBottom: '6px',
};

/** The stored settings, with the fields in `edited` as the form has them. */
function withEdits(stored: AppSettings, form: AppSettings, edited: Set<keyof AppSettings>): AppSettings {
  return { ...stored, ...Object.fromEntries([...edited].map((key) => [key, form[key]])) };
}

/** A labelled field of the settings form. */
function Setting({ label, children }: { label: string; children: ComponentChildren }) {
  return (
    <label>
      <span style={labelStyle}>{label}</span>
      {children}
    </label>
  );
}

export function SettingsView() {
  const store = useStore();
  const { call, alive } = useCall();
  const [settings, setSettings] = useState<AppSettings>(DEFAULT_SETTINGS);
  // The form as last typed, for a save that has to wait for the reading below.
  const form = useRef(settings);
  const show = (next: AppSettings) => {
    form.current = next;
    setSettings(next);
  };
  // Fields typed into since the stored values were asked for: their answer must not undo them.
  const edited = useRef(new Set<keyof AppSettings>());
  const reading = useRef<Promise<unknown>>(Promise.resolve());
  const [saved, setSaved] = useState(false);
  const saving = useRef(false);
  // A short line under the file buttons: where an export went, what an import or restore did.
  const [notice, setNotice] = useState('');
  const [backupsVersion, setBackupsVersion] = useState(0);
  // Bumped by a restore: the report's texts are read again from what came back.
  const [restores, setRestores] = useState(0);
  // Kept with the page's remembered state, beside the three stored settings.
  const [reminder, setReminder] = useState(reminderDays(undefined));
  const reminderTyped = useRef(false);

  // On a failure the form keeps its defaults.
  const loadSettings = () => {
    edited.current.clear();
    reading.current = call(getSettings(), (stored) => show(withEdits(stored, form.current, edited.current)), {
      quiet: true,
    });
    return reading.current;
  };
  // Asked as the form appears, before a key or a click can reach it.
  useLayoutEffect(() => {
    void loadSettings();
    void call(getPageState(), (state) => reminderTyped.current || setReminder(reminderDays(state[REMINDER_DAYS_KEY])), {
      quiet: true,
    });
  }, []);

  useDownloadOutcome((path) => setNotice(`已导出到 ${path}`));

  const set = <K extends keyof AppSettings>(key: K, value: AppSettings[K]) => {
    edited.current.add(key);
    show({ ...form.current, [key]: value });
  };

  const save = async () => {
    if (saving.current) return;
    saving.current = true;
    const showSaved = () => {
      setSaved(true);
      setTimeout(() => alive.current && setSaved(false), SAVED_FLAG_MS);
    };
    // Pressed before the stored values came, a save would write the defaults over the fields not typed into.
    await reading.current;
    const settings = form.current;
    // The idle lock follows a saved value even when the page has been left meanwhile.
    const stored = await call(saveSettings(settings));
    if (stored && (await call(setPageState(REMINDER_DAYS_KEY, String(reminder))))) showSaved();
    if (stored) store.setAutoLockMinutes(settings.auto_lock_minutes);
    saving.current = false;
  };

  const exportAll = () => void call(exportData(), (text) => download(text, EXPORT_FILE_NAME, 'application/json'));
  const exportCsv = () => void call(getItems(), (items) => download(itemsCsv(items), CSV_FILE_NAME, CSV_TYPE));

  const wipe = async () => {
    if (await call(wipeAllData())) store.setView('setup');
  };

  return (
    <div style={{ padding: '24px', maxWidth: '500px', height: '100%', overflowY: 'auto' }}>
      <h2 style={{ fontSize: '20px', fontWeight: 700, marginBottom: '20px' }}>设置</h2>
      <div style={{ display: 'grid', gap: '16px' }}>
        <Setting label="自动锁定（分钟）">
          <NumberInput
            min={1}
            max={60}
            value={settings.auto_lock_minutes}
            onText={(t) => set('auto_lock_minutes', parseMinutes(t))}
            style={fieldStyle}
          />
        </Setting>
        {textSettings.map(([key, label]) => (
          <Setting key={key} label={label}>
            <input type="text" value={settings[key]} onInput={(e) => set(key, e.currentTarget.value)} style={fieldStyle} />
          </Setting>
        ))}
        <Setting label="保修提醒（天）">
          <NumberInput
            min={0}
            max={365}
            value={reminder}
            // 0 turns the reminders off; a text that is no whole number of days keeps the default.
            onText={(t) => {
              reminderTyped.current = true;
              setReminder(/^\d+$/.test(t.trim()) ? Number(t.trim()) : reminderDays(undefined));
            }}
            style={fieldStyle}
          />
        </Setting>
        <button
          type="button"
          // One save per deliberate press: not again while the call is out,
          // nor for the second click of a double click.
          onClick={singleClick(save)}
          style={primaryButtonStyle}
        >
          {saved ? '已保存 ✓' : '保存设置'}
        </button>
        <ReportInfoPanel key={restores} />
        <hr style={{ border: 'none', borderTop: '1px solid var(--border)', margin: '8px 0' }} />
        <div style={{ display: 'flex', gap: '8px' }}>
          <button type="button" onClick={exportAll} style={{ ...secondaryActionStyle, flex: 1 }}>
            <Download size={16} /> 导出数据
          </button>
          <ImportButton
            onDone={(text) => {
              setNotice(text);
              setBackupsVersion((v) => v + 1);
            }}
          />
        </div>
        <button type="button" onClick={downloadEverything} style={secondaryActionStyle}>
          <Archive size={16} /> 导出全部（含照片与文件）
        </button>
        <div style={{ display: 'flex', flexWrap: 'wrap', gap: '8px' }}>
          <button type="button" onClick={exportCsv} style={{ ...secondaryActionStyle, flex: 1 }}>
            <FileSpreadsheet size={16} /> 导出 CSV
          </button>
          <CsvImport
            onDone={(text) => {
              setNotice(text);
              setBackupsVersion((v) => v + 1);
            }}
          />
        </div>
        {notice && (
          <p role="status" style={{ fontSize: '13px', color: 'var(--text-secondary)', wordBreak: 'break-all' }}>
            {notice}
          </p>
        )}
        <ChangePassword onChanged={() => setNotice('主密码已修改')} />
        <BackupsPanel
          version={backupsVersion}
          onRestored={(backup, outcome) => {
            setRestores((r) => r + 1);
            if (outcome.locked) return store.lockWithNotice(restoredText(backup, outcome));
            setNotice(restoredText(backup, outcome));
            void loadSettings();
          }}
        />
        <WipeButton onConfirm={() => void wipe()} />
      </div>
    </div>
  );
}
