import { Trash2 } from 'lucide-preact';
import { actionStyle, dangerFill, secondaryActionStyle } from './styles';
import { useTwoStep } from './useTwoStep';

const dangerStyle = { ...actionStyle, ...dangerFill, fontWeight: 600 };

/** Wiping is irreversible, so it takes two deliberate steps (useTwoStep). */
export function WipeButton({ onConfirm }: { onConfirm: () => void }) {
  const step = useTwoStep();

  if (!step.armed) {
    return (
      <button type="button" onClick={step.arm} style={dangerStyle}>
        <Trash2 size={16} /> 清除所有数据
      </button>
    );
  }
  return (
    <div ref={step.group} role="group" style={{ display: 'grid', gap: '8px' }}>
      <p style={{ fontSize: '13px', color: 'var(--text-secondary)' }}>
        所有物品、设置、主密码和全部备份都将被删除，无法恢复。
      </p>
      <div style={{ display: 'flex', gap: '8px' }}>
        <button ref={step.cancel} type="button" onClick={step.disarm} style={{ ...secondaryActionStyle, flex: 1 }}>
          取消
        </button>
        <button type="button" onClick={(e) => step.confirm(e, onConfirm)} style={{ ...dangerStyle, flex: 1 }}>
          <Trash2 size={16} /> 确认清除
        </button>
      </div>
    </div>
  );
}
