import { AlertTriangle } from 'lucide-preact';
import type { DatabaseHealth } from '../api';
import { BackupsPanel, restoredText } from './BackupsPanel';

/**
 * In place of the lock screen when the database file was too damaged to open: there is no
 * key to check a password against, so the backups are offered at once. Restoring one sets
 * the damaged file aside and brings the backup in; `onRestored` gets what to tell the user,
 * whose backup password unlocks from then on.
 */
export function RepairScreen({ health, onRestored }: { health: DatabaseHealth; onRestored: (told: string) => void }) {
  return (
    <main className="repair-screen">
      <div>
        <h1 style={{ fontSize: '22px', fontWeight: 700, display: 'flex', alignItems: 'center', gap: '8px' }}>
          <AlertTriangle size={22} color="#ff9500" /> 数据库文件无法打开
        </h1>
        <p role="alert">数据库文件已损坏（{health.unopened}），无法打开。</p>
        <p>可以从下面的备份恢复：损坏的文件会另存一份，不会删除；恢复后用备份时的主密码解锁。</p>
        <BackupsPanel
          version={0}
          canMake={false}
          onRestored={(backup, outcome) => onRestored(restoredText(backup, outcome))}
        />
      </div>
    </main>
  );
}
