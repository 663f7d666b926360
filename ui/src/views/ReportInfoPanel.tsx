import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { getReportInfo, saveReportInfo } from '../api';
import { useCall } from '../calls';
import { EMPTY_INFO, INFO_LABELS, type ReportInfo } from '../report/model';

/** How long "已保存" shows on the button after a save. */
const SAVED_MS = 2000;

/** The four texts a report's cover names its owner by, each optional, saved on their own. */
export function ReportInfoPanel() {
  const { call, alive } = useCall();
  const [info, setInfo] = useState<ReportInfo>(EMPTY_INFO);
  const typed = useRef(false);
  const [saved, setSaved] = useState(false);
  const saving = useRef(false);
  // Typed before the stored texts came, the form keeps what was typed.
  useLayoutEffect(() => void call(getReportInfo(), (stored) => typed.current || setInfo(stored), { quiet: true }), []);

  const save = async () => {
    if (saving.current) return;
    saving.current = true;
    if (await call(saveReportInfo(info))) {
      setSaved(true);
      setTimeout(() => alive.current && setSaved(false), SAVED_MS);
    }
    saving.current = false;
  };
  return (
    <section className="settings-block" aria-labelledby="report-info-title">
      <h3 id="report-info-title">报告信息</h3>
      <p className="settings-hint">印在报告的封面上，均可不填</p>
      {INFO_LABELS.map(([key, label]) => (
        <label key={key} className="settings-field">
          <span>{label}</span>
          <input
            type="text"
            value={info[key]}
            onInput={(e) => {
              typed.current = true;
              const value = e.currentTarget.value;
              setInfo((i) => ({ ...i, [key]: value }));
            }}
          />
        </label>
      ))}
      <button type="button" className="settings-save" onClick={(e) => e.detail <= 1 && void save()}>
        {saved ? '已保存 ✓' : '保存报告信息'}
      </button>
    </section>
  );
}
