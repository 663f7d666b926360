import { LayoutDashboard, Lock, Package, Settings } from 'lucide-preact';
import type { ComponentChildren, CSSProperties } from 'preact';
import { useState } from 'preact/hooks';
import { lock } from '../api';
import { useCall } from '../calls';
import { type Page, useStore } from '../store';
import { Dashboard } from './Dashboard';
import { HealthBanner } from './HealthBanner';
import { ItemsView } from './ItemsView';
import { SettingsView } from './SettingsView';
import { WarrantyReminder } from './WarrantyReminder';

const ENTRIES: { page: Page; label: string; icon: ComponentChildren }[] = [
  { page: 'dashboard', label: '仪表盘', icon: <LayoutDashboard size={18} /> },
  { page: 'items', label: '物品', icon: <Package size={18} /> },
  { page: 'settings', label: '设置', icon: <Settings size={18} /> },
];

const entryStyle: CSSProperties = {
  display: 'flex',
  alignItems: 'center',
  gap: '10px',
  width: '100%',
  padding: '10px 12px',
  borderRadius: '8px',
  border: 'none',
  cursor: 'pointer',
  textAlign: 'left',
  lineHeight: 'inherit',
};

function Sidebar() {
  const store = useStore();
  const current = store.page.value;
  const { call } = useCall();
  const onLock = async () => {
    if (await call(lock(), undefined, { quiet: true })) store.setView('unlock');
  };
  return (
    <aside
      style={{
        width: '200px',
        flexShrink: 0,
        display: 'flex',
        flexDirection: 'column',
        background: 'var(--bg-secondary)',
        borderRight: '1px solid var(--border)',
      }}
    >
      <div
        style={{
          padding: '20px 16px',
          display: 'flex',
          alignItems: 'center',
          gap: '8px',
          fontWeight: 700,
          fontSize: '18px',
          color: 'var(--accent)',
        }}
      >
        <Package size={22} /> Cubbyhold
      </div>
      <nav style={{ flex: 1, padding: '0 8px' }}>
        {ENTRIES.map(({ page, label, icon }) => {
          const active = page === current;
          return (
            <button
              key={page}
              type="button"
              aria-current={active ? 'page' : undefined}
              onClick={() => store.setPage(page)}
              style={{
                ...entryStyle,
                marginBottom: '2px',
                fontWeight: active ? 600 : 400,
                color: active ? 'var(--on-fill)' : 'var(--text-primary)',
                background: active ? 'var(--accent)' : 'transparent',
              }}
            >
              {icon} {label}
            </button>
          );
        })}
      </nav>
      <div style={{ padding: '12px 8px', borderTop: '1px solid var(--border)' }}>
        <button
          type="button"
          onClick={() => void onLock()}
          style={{ ...entryStyle, color: 'var(--text-secondary)', background: 'transparent' }}
        >
          <Lock size={18} /> 锁定
        </button>
      </div>
    </aside>
  );
}

export function MainLayout() {
  const page = useStore().page.value;
  // Bumped by a restore from the banner: the page below is made afresh and loads what came back.
  const [generation, setGeneration] = useState(0);
  return (
    <div style={{ display: 'flex', height: '100vh', background: 'var(--bg-primary)', color: 'var(--text-primary)' }}>
      <Sidebar />
      <div style={{ flex: 1, minWidth: 0, display: 'flex', flexDirection: 'column' }}>
        <HealthBanner onRestored={() => setGeneration((g) => g + 1)} />
        <WarrantyReminder />
        <main key={generation} style={{ flex: 1, minHeight: 0, overflow: 'hidden' }}>
          {page === 'dashboard' && <Dashboard />}
          {page === 'items' && <ItemsView />}
          {page === 'settings' && <SettingsView />}
        </main>
      </div>
    </div>
  );
}
