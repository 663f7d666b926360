import { AlertTriangle } from 'lucide-preact';
import { useEffect, useState } from 'preact/hooks';
import { checkDatabase, type DatabaseHealth } from '../api';
import { useCall } from '../calls';
import { backupTimeText } from './BackupsPanel';

/**
 * Says, above every page, when changes cannot be saved or the file is damaged. The check
 * reads the whole file, so it runs once the main view is up, never before the first paint.
 */
export function HealthBanner() {
  const { call } = useCall();
  const [health, setHealth] = useState<DatabaseHealth | null>(null);
  useEffect(() => void call(checkDatabase(), setHealth, { quiet: true }), []);

  if (!health || (health.read_only === null && health.damage === null)) return null;
  const lines: string[] = [];
  if (health.read_only !== null) lines.push(`只读模式：${health.read_only}，更改无法保存；数据仍可查看和导出。`);
  if (health.damage !== null) {
    lines.push(`数据库文件已损坏（${health.damage}）。`);
    const newest = health.newest_backup;
    lines.push(newest !== null ? `最新的备份：${backupTimeText(newest.created_at)}（${newest.item_count} 项）` : '没有找到备份。');
  }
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
      <div>
        {lines.map((line) => (
          <div key={line}>{line}</div>
        ))}
      </div>
    </div>
  );
}
