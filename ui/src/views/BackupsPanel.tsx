import { History, RotateCcw } from 'lucide-preact';
import { useEffect, useState } from 'preact/hooks';
import { createBackup, listBackups, type RestoreOutcome, restoreBackup } from '../api';
import { useCall } from '../calls';
import { singleClick } from '../hooks';
import type { BackupInfo } from '../types';
import { accentFill, actionStyle, secondaryActionStyle } from './styles';
import { useTwoStep } from './useTwoStep';

/** A snapshot's time as the user reads a clock: local time, 24-hour. */
export const backupTimeText = (createdAt: string | null) =>
  createdAt === null ? '时间未知（当时的系统时钟无效）' : new Date(createdAt).toLocaleString('zh-CN', { hour12: false });

/** What the user is told after a restore. */
export function restoredText(backup: BackupInfo, outcome: RestoreOutcome) {
  let text = `已恢复 ${backupTimeText(backup.created_at)} 的备份`;
  if (outcome.set_aside !== null) text += `；损坏的文件已另存为 ${outcome.set_aside}`;
  if (outcome.locked) text += '；请用备份时的主密码解锁';
  return text;
}

const smallButton = { ...secondaryActionStyle, padding: '6px 10px', fontSize: '13px' };

/** 恢复, then 确认恢复: a restore replaces what is there, so it takes a second step. */
export function RestoreButton({ onConfirm }: { onConfirm: () => void }) {
  const step = useTwoStep();
  if (!step.armed) {
    return (
      <button type="button" onClick={step.arm} style={smallButton}>
        <RotateCcw size={14} /> 恢复
      </button>
    );
  }
  return (
    <div ref={step.group} role="group" style={{ display: 'flex', gap: '6px' }}>
      <button ref={step.cancel} type="button" onClick={step.disarm} style={smallButton}>
        取消
      </button>
      <button
        type="button"
        onClick={(e) => step.confirm(e, onConfirm)}
        style={{ ...actionStyle, padding: '6px 10px', fontSize: '13px', ...accentFill }}
      >
        确认恢复
      </button>
    </div>
  );
}

/**
 * The snapshots in the data folder, newest first, with one made on demand (unless
 * `canMake` is false: there is no database to take one of) and a restore on each.
 * `version` changes whenever something outside made one (an import).
 */
export function BackupsPanel({
  version,
  onRestored,
  canMake = true,
}: {
  version: number;
  onRestored: (backup: BackupInfo, outcome: RestoreOutcome) => void;
  canMake?: boolean;
}) {
  const { call, alive } = useCall();
  const [backups, setBackups] = useState<BackupInfo[]>([]);
  const [busy, setBusy] = useState(false);

  const reload = () => call(listBackups(), setBackups);
  useEffect(() => void reload(), [version]);

  const run = async <T,>(action: Promise<T>, then?: (value: T) => void) => {
    setBusy(true);
    await call(action, then);
    if (!alive.current) return;
    setBusy(false);
    void reload();
  };

  return (
    <section aria-labelledby="backups-heading" style={{ display: 'grid', gap: '10px' }}>
      <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between' }}>
        <h3 id="backups-heading" style={{ fontSize: '16px', fontWeight: 600 }}>
          备份
        </h3>
        {canMake && (
          <button type="button" disabled={busy} onClick={singleClick(() => run(createBackup()))} style={smallButton}>
            <History size={14} /> 立即备份
          </button>
        )}
      </div>
      {backups.length === 0 ? (
        <p style={{ fontSize: '13px', color: 'var(--text-secondary)' }}>还没有备份</p>
      ) : (
        <ul style={{ listStyle: 'none', padding: 0, margin: 0, display: 'grid', gap: '6px' }}>
          {backups.map((b) => (
            <li
              key={b.name}
              style={{
                display: 'flex',
                alignItems: 'center',
                justifyContent: 'space-between',
                gap: '8px',
                padding: '8px 10px',
                borderRadius: '8px',
                border: '1px solid var(--border)',
                fontSize: '13px',
              }}
            >
              <span>
                {backupTimeText(b.created_at)}
                {b.error === null ? (
                  <span style={{ color: 'var(--text-secondary)', marginLeft: '10px' }}>{b.item_count} 项</span>
                ) : (
                  <span style={{ color: 'var(--danger)', marginLeft: '10px' }}>无法使用：{b.error}</span>
                )}
              </span>
              {b.error === null && <RestoreButton onConfirm={() => void run(restoreBackup(b.name), (outcome) => onRestored(b, outcome))} />}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
