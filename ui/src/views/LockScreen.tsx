import { Eye, EyeOff, Package } from 'lucide-preact';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { CSSProperties } from 'preact';
import { setupMasterPassword, unlock } from '../api';
import { useAlive } from '../hooks';
import { useStore } from '../store';
import { primaryButtonStyle } from './styles';

const fieldStyle: CSSProperties = {
  width: '100%',
  padding: '12px',
  borderRadius: '8px',
  border: '1px solid var(--border)',
  background: 'var(--bg-secondary)',
  color: 'var(--text-primary)',
  fontSize: '15px',
};

export function LockScreen() {
  const store = useStore();
  const alive = useAlive();
  const [password, setPassword] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [shown, setShown] = useState(false);
  const [busy, setBusy] = useState(false);
  const settingUp = useRef(false);
  const passwordField = useRef<HTMLInputElement>(null);
  // Whenever the screen comes up, typing goes straight into the password.
  useLayoutEffect(() => passwordField.current?.focus(), []);
  // The mode follows the store on every drawing, so the start-up answer can
  // switch it under what the user has typed already.
  const setup = store.view.value === 'setup';
  // One field that switches its kind; the typings only know fixed kinds.
  const type = (shown ? 'text' : 'password') as 'text';

  const submit = async () => {
    if (password === '') return;
    if (setup && password !== confirmation) {
      store.setError('两次密码不一致');
      return;
    }
    // A second setup would replace the master key the first one just made.
    if (setup && settingUp.current) return;
    settingUp.current = setup;
    setBusy(true);
    try {
      await (setup ? setupMasterPassword(password) : unlock(password));
      store.setView('main');
    } catch (e) {
      store.setError(String(e));
    } finally {
      settingUp.current = false;
      if (alive.current) setBusy(false);
    }
  };

  const onEnter = (e: KeyboardEvent) => {
    if (e.key === 'Enter') void submit();
  };

  return (
    <div
      style={{
        height: '100vh',
        display: 'flex',
        flexDirection: 'column',
        alignItems: 'center',
        justifyContent: 'center',
        background: 'var(--bg-primary)',
      }}
    >
      <div style={{ width: '320px', display: 'flex', flexDirection: 'column', alignItems: 'center', gap: '24px' }}>
        <div
          style={{
            width: '64px',
            height: '64px',
            borderRadius: '16px',
            background: 'var(--accent)',
            display: 'flex',
            alignItems: 'center',
            justifyContent: 'center',
          }}
        >
          <Package size={32} color="#fff" />
        </div>
        <h1 style={{ fontSize: '24px', fontWeight: 700 }}>Cubbyhold</h1>
        <p style={{ color: 'var(--text-secondary)', fontSize: '14px' }}>
          {setup ? '设置主密码以保护数据' : '输入主密码解锁'}
        </p>
        <div style={{ position: 'relative', width: '100%' }}>
          <input
            ref={passwordField}
            type={type}
            placeholder="主密码"
            value={password}
            onInput={(e) => setPassword(e.currentTarget.value)}
            onKeyDown={setup ? undefined : onEnter}
            style={{ ...fieldStyle, paddingRight: '40px' }}
          />
          <button
            type="button"
            aria-label={shown ? '隐藏密码' : '显示密码'}
            onClick={() => setShown(!shown)}
            style={{
              position: 'absolute',
              right: '12px',
              top: '50%',
              transform: 'translateY(-50%)',
              display: 'flex',
              border: 'none',
              background: 'none',
              cursor: 'pointer',
              color: 'var(--text-secondary)',
            }}
          >
            {shown ? <EyeOff size={18} /> : <Eye size={18} />}
          </button>
        </div>
        {setup && (
          <input
            type={type}
            placeholder="确认密码"
            value={confirmation}
            onInput={(e) => setConfirmation(e.currentTarget.value)}
            onKeyDown={onEnter}
            style={fieldStyle}
          />
        )}
        <button
          type="button"
          disabled={busy}
          onClick={() => void submit()}
          style={{ ...primaryButtonStyle, width: '100%', opacity: busy ? 0.6 : 1 }}
        >
          {busy ? '处理中...' : setup ? '创建密码' : '解锁'}
        </button>
      </div>
    </div>
  );
}
