import { FileText, MapPin, Package, Tag, Wallet } from 'lucide-preact';
import type { ComponentChildren, CSSProperties } from 'preact';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { getDashboard, getItems } from '../api';
import { settle, useCall } from '../calls';
import { usePreferences } from '../preferences';
import { moneyText } from '../rules';
import { useStore } from '../store';
import type { DashboardStats } from '../types';
import { WarrantyCard } from './WarrantyCard';

const panelStyle: CSSProperties = {
  padding: '16px',
  borderRadius: '12px',
  background: 'var(--bg-secondary)',
  border: '1px solid var(--border)',
};

function Card({ icon, label, value }: { icon: ComponentChildren; label: string; value: string | number }) {
  return (
    <div style={panelStyle}>
      <div
        style={{
          display: 'flex',
          alignItems: 'center',
          gap: '8px',
          marginBottom: '8px',
          color: 'var(--text-secondary)',
          fontSize: '13px',
        }}
      >
        {icon} {label}
      </div>
      <FittedFigure text={String(value)} />
    </div>
  );
}

const FIGURE_PX = 24;

/**
 * A figure on one line, never broken inside: where the card is too narrow for
 * it at full size, it is drawn smaller until it fits.
 */
function FittedFigure({ text }: { text: string }) {
  const box = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    const fit = () => {
      el.style.fontSize = `${FIGURE_PX}px`;
      if (el.scrollWidth > el.clientWidth) {
        el.style.fontSize = `${Math.floor((FIGURE_PX * el.clientWidth * 10) / el.scrollWidth) / 10}px`;
      }
    };
    fit();
    const watch = new ResizeObserver(fit);
    watch.observe(el);
    return () => watch.disconnect();
  }, [text]);
  return (
    <div ref={box} style={{ fontSize: `${FIGURE_PX}px`, fontWeight: 700, whiteSpace: 'nowrap', overflow: 'hidden' }}>
      {text}
    </div>
  );
}

/** Rows a list shows before "更多". */
export const LIST_ROWS = 10;

function StatList({ title, rows }: { title: string; rows: { name: string; count: number }[] }) {
  const [all, setAll] = useState(false);
  const shown = all ? rows : rows.slice(0, LIST_ROWS);
  return (
    <section style={panelStyle}>
      <h3 style={{ fontSize: '15px', fontWeight: 600, marginBottom: '12px' }}>{title}</h3>
      {rows.length === 0 ? (
        <div style={{ color: 'var(--text-secondary)', fontSize: '13px' }}>暂无数据</div>
      ) : (
        shown.map((row, i) => (
          <div
            key={i}
            style={{
              display: 'flex',
              justifyContent: 'space-between',
              padding: '6px 0',
              borderBottom: '1px solid var(--border)',
            }}
          >
            <span style={{ fontSize: '14px', minWidth: 0, overflowWrap: 'anywhere' }}>{row.name}</span>
            <span style={{ color: 'var(--accent)', fontWeight: 600 }}>{row.count}</span>
          </div>
        ))
      )}
      {rows.length > LIST_ROWS && (
        <button type="button" className="link-button" aria-expanded={all} onClick={() => setAll(!all)}>
          {all ? '收起' : `更多（另有 ${rows.length - LIST_ROWS} 项）`}
        </button>
      )}
    </section>
  );
}

export function Dashboard() {
  const { call, alive } = useCall();
  const store = useStore();
  const openReport = () => void call(getItems(), (items) => store.openReport({ items, scope: 'all' }));
  const { currency_symbol: currency } = usePreferences().settings;
  const [stats, setStats] = useState<DashboardStats | null>(null);
  const [failed, setFailed] = useState<string | null>(null);

  // Asked before the loading text is first drawn, so the answer does not wait
  // for the main view's first paint. A refusal (a damaged file, which the
  // banner above explains) is said in its place rather than loading for ever.
  useLayoutEffect(
    () => void settle(getDashboard(), (s) => alive.current && setStats(s), (e) => alive.current && setFailed(String(e))),
    [],
  );

  if (failed !== null && !stats) return <p className="dashboard-failed">仪表盘无法加载：{failed}</p>;
  if (!stats) return <div style={{ padding: '24px' }}>加载中...</div>;

  return (
    <div className="dashboard" style={{ padding: '24px', height: '100%', overflowY: 'auto' }}>
      <h2 style={{ fontSize: '20px', fontWeight: 700, marginBottom: '20px' }}>仪表盘</h2>
      <button type="button" className="report-open" title="全部物品的报告，可保存为 PDF 或打印" onClick={openReport}>
        <FileText size={16} /> 生成报告
      </button>
      <div style={{ display: 'grid', gridTemplateColumns: `repeat(${stats.current_value_total !== null ? 5 : 4}, minmax(0, 1fr))`, gap: '16px', marginBottom: '24px' }}>
        <Card icon={<Package size={16} color="var(--accent)" />} label="物品总数" value={stats.item_count} />
        <Card
          icon={<Wallet size={16} color="#34c759" />}
          label="总价值"
          value={moneyText(currency, stats.total_value)}
        />
        {stats.current_value_total !== null && (
          <Card
            icon={<Wallet size={16} color="#ff9500" />}
            label="当前价值合计"
            value={moneyText(currency, stats.current_value_total)}
          />
        )}
        <Card icon={<Tag size={16} color="#5856d6" />} label="分类数" value={stats.category_count} />
        <Card icon={<MapPin size={16} color="#ff2d55" />} label="存放位置" value={stats.location_count} />
      </div>
      {(stats.disposed_count ?? 0) > 0 && (
        <p className="dashboard-note">另有 {stats.disposed_count} 件已处理的物品，未计入以上数字</p>
      )}
      <WarrantyCard style={{ ...panelStyle, marginBottom: '24px' }} />
      <div style={{ display: 'grid', gridTemplateColumns: 'repeat(2, minmax(0, 1fr))', gap: '16px', alignItems: 'start' }}>
        <StatList
          title="分类统计"
          rows={stats.category_stats.map((s) => ({ name: s.category, count: s.count }))}
        />
        <StatList
          title="位置统计"
          rows={stats.location_stats.map((s) => ({ name: s.location, count: s.count }))}
        />
      </div>
    </div>
  );
}
