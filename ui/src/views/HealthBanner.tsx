import { AlertTriangle } from 'lucide-preact';
import { useEffect, useState } from 'preact/hooks';
import { checkDatabase, type DatabaseHealth, restoreBackup } from '../api';
import { useCall } from '../calls';
import { useStore } from '../store';
import type { BackupInfo } from '../types';
import { backupTimeText, RestoreButton, restoredText } from './BackupsPanel';

/**
 * Says, above every page, when changes cannot be saved or the file is damaged, and offers
 * to restore the newest backup in place of a damaged file. The check reads the whole file,
 * so it runs once the main view is up, never before the first paint. `onRestored` lets the
 * page below load what the restore brought back.
 */
export function HealthBanner({ onRestored }: { onRestored: () => void }) {
  const { call } = useCall();
  const store = useStore();
  const [health, setHealth] = useState<DatabaseHealth | null>(null);
  const [restored, setRestored] = useState<string | null>(null);
  useEffect(() => void call(checkDatabase(), setHealth, { quiet: true }), []);

  const restore = (newest: BackupInfo) =>
    call(restoreBackup(newest.name), async (outcome) => {
      if (outcome.locked) return store.lockWithNotice(restoredText(newest, outcome));
      setRestored(restoredText(newest, outcome));
      onRestored();
      await call(checkDatabase(), setHealth, { quiet: true });
    });

  const newest = health?.newest_backup ?? null;
  const lines: string[] = [];
  if (restored !== null) lines.push(`${restored}。`);
  if (health?.read_only != null) lines.push(`只读模式：${health.read_only}，更改无法保存；数据仍可查看和导出。`);
  if (health?.log_set_aside != null)
    lines.push(`启动时发现一个不属于数据库的日志文件，没有使用，已移到 ${health.log_set_aside}。`);
  if (health?.damage != null) {
    lines.push(`数据库文件已损坏（${health.damage}）。`);
    lines.push(
      newest !== null
        ? `可以恢复最新的备份：${backupTimeText(newest.created_at)}（${newest.item_count} 项），损坏的文件会另存一份。`
        : '没有找到可用的备份。',
    );
  }
  if (lines.length === 0) return null;
  return (
    <div
      role="status"
      style={{
        display: 'flex',
        gap: '10px',
        alignItems: 'flex-start',
        padding: '10px 16px',
        background: '#ff9500',
        color: 'var(--on-fill)',
        fontSize: '14px',
      }}
    >
      <AlertTriangle size={18} style={{ flexShrink: 0 }} />
      <div style={{ flex: 1 }}>
        {lines.map((line) => (
          <div key={line}>{line}</div>
        ))}
      </div>
      {health?.damage != null && newest !== null && <RestoreButton onConfirm={() => void restore(newest)} />}
    </div>
  );
}
