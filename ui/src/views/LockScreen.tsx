import { Eye, EyeOff, Package } from 'lucide-preact';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { CSSProperties } from 'preact';
import { DAMAGED_RECORD_ERROR, resetDamagedMasterPassword, setupMasterPassword, unlock } from '../api';
import { settle } from '../calls';
import { useAlive } from '../hooks';
import { type NewPasswordErrors, checkNewPassword } from '../newPassword';
import { useStore } from '../store';
import { FieldError, marked } from './FieldError';
import { PasswordStrength } from './PasswordStrength';
import { accentFill, fieldStyle, primaryButtonStyle } from './styles';

// The password fields stand alone on the screen: larger than the form fields
// elsewhere. A fixed height, so that the eye can sit over the first one.
const FIELD_HEIGHT = '48px';
const passwordStyle: CSSProperties = { ...fieldStyle, height: FIELD_HEIGHT, padding: '12px', fontSize: '15px' };

export function LockScreen() {
  const store = useStore();
  const alive = useAlive();
  const [password, setPassword] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [shown, setShown] = useState(false);
  const [busy, setBusy] = useState(false);
  const [errors, setErrors] = useState<NewPasswordErrors>({});
  const confirmationField = useRef<HTMLInputElement>(null);
  const settingUp = useRef(false);
  const passwordField = useRef<HTMLInputElement>(null);
  // Whenever the screen comes up, typing goes straight into the password.
  useLayoutEffect(() => passwordField.current?.focus(), []);
  // A record no password opens: `tried` holds the password that showed it, and
  // starting over takes a confirming step before the new password is asked for.
  const [tried, setTried] = useState<string | null>(null);
  const [confirming, setConfirming] = useState(false);
  const [startingOver, setStartingOver] = useState(false);
  // The mode follows the store on every drawing, so the start-up answer can
  // switch it under what the user has typed already.
  const setup = store.view.value === 'setup' || startingOver;
  // One field that switches its kind; the typings only know fixed kinds.
  const type = (shown ? 'text' : 'password') as 'text';

  const submit = async () => {
    if (password === '') return;
    if (setup) {
      const refused = checkNewPassword(password, confirmation);
      setErrors(refused);
      if (refused.password) return passwordField.current?.focus();
      if (refused.confirmation) return confirmationField.current?.focus();
    }
    // A second setup would replace the master key the first one just made.
    if (setup && settingUp.current) return;
    settingUp.current = setup;
    setBusy(true);
    const answer = startingOver
      ? resetDamagedMasterPassword(password, tried ?? undefined)
      : setup
        ? setupMasterPassword(password)
        : unlock(password);
    const failed = (e: unknown) => {
      store.reportError(e);
      if (!setup && String(e).startsWith(DAMAGED_RECORD_ERROR)) setTried(password);
      // Typing again replaces the refused password instead of adding to it.
      if (!setup && alive.current) passwordField.current?.select();
    };
    if (await settle(answer, undefined, failed)) store.setView('main');
    settingUp.current = false;
    if (alive.current) setBusy(false);
  };

  const onEnter = (e: KeyboardEvent) => {
    if (e.key === 'Enter') void submit();
  };

  const startOver = () => {
    setConfirming(false);
    setStartingOver(true);
    setPassword('');
    setConfirmation('');
    setErrors({});
    passwordField.current?.focus();
  };

  return (
    <main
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
            ...accentFill,
            display: 'flex',
            alignItems: 'center',
            justifyContent: 'center',
          }}
        >
          <Package size={32} />
        </div>
        <h1 style={{ fontSize: '24px', fontWeight: 700 }}>Cubbyhold</h1>
        {store.lockNotice.value !== '' && (
          <p role="status" className="lock-notice">
            {store.lockNotice.value}
          </p>
        )}
        <p style={{ color: 'var(--text-secondary)', fontSize: '14px' }}>
          {startingOver ? '设置新的主密码，物品和设置会保留' : setup ? '设置主密码以保护数据' : '输入主密码解锁'}
        </p>
        {/* The eye comes last in the DOM, so Tab goes field, field, button, and then to it. */}
        <div style={{ position: 'relative', width: '100%', display: 'flex', flexDirection: 'column', gap: '16px' }}>
          <div>
            <input
              ref={passwordField}
              type={type}
              placeholder="主密码"
              aria-label="主密码"
              value={password}
              onInput={(e) => {
                setPassword(e.currentTarget.value);
                if (errors.password) setErrors({});
              }}
              onKeyDown={setup ? undefined : onEnter}
              style={{ ...passwordStyle, paddingRight: '40px' }}
              {...marked('lock-password-error', errors.password)}
            />
            <FieldError id="lock-password-error" error={errors.password} />
            {setup && <PasswordStrength password={password} />}
          </div>
          {setup && (
            <div>
              <input
                ref={confirmationField}
                type={type}
                placeholder="确认密码"
                aria-label="确认密码"
                value={confirmation}
                onInput={(e) => {
                  setConfirmation(e.currentTarget.value);
                  if (errors.confirmation) setErrors({});
                }}
                onKeyDown={onEnter}
                style={passwordStyle}
                {...marked('lock-confirmation-error', errors.confirmation)}
              />
              <FieldError id="lock-confirmation-error" error={errors.confirmation} />
            </div>
          )}
          <button
            type="button"
            disabled={busy}
            onClick={() => void submit()}
            style={{ ...primaryButtonStyle, width: '100%', opacity: busy ? 0.6 : 1 }}
          >
            {busy ? '处理中...' : setup ? '创建密码' : '解锁'}
          </button>
          <button
            type="button"
            aria-label={shown ? '隐藏密码' : '显示密码'}
            onClick={() => setShown(!shown)}
            style={{
              position: 'absolute',
              right: '12px',
              top: 0,
              height: FIELD_HEIGHT,
              display: 'flex',
              alignItems: 'center',
              border: 'none',
              background: 'none',
              cursor: 'pointer',
              color: 'var(--text-secondary)',
            }}
          >
            {shown ? <EyeOff size={18} /> : <Eye size={18} />}
          </button>
        </div>
        {setup && !startingOver && (
          <p className="lock-note">请记住主密码：忘记后无法找回，只能清除全部数据后重新开始。</p>
        )}
        {tried !== null && !startingOver && (
          <StartOverOffer
            confirming={confirming}
            onAsk={() => setConfirming(true)}
            onCancel={() => setConfirming(false)}
            onConfirm={startOver}
          />
        )}
      </div>
    </main>
  );
}

/** The way out of a damaged master-key record: a question, then a confirming step. */
function StartOverOffer(props: {
  confirming: boolean;
  onAsk: () => void;
  onCancel: () => void;
  onConfirm: () => void;
}) {
  const linkStyle: CSSProperties = {
    border: 'none',
    background: 'none',
    color: 'var(--accent)',
    cursor: 'pointer',
    fontSize: '14px',
  };
  return (
    <div style={{ width: '100%', fontSize: '14px', color: 'var(--text-secondary)', textAlign: 'center' }}>
      {props.confirming ? (
        <>
          <p>旧的主密码将不再可用，物品和设置会保留。确定重新设置主密码吗？</p>
          <div style={{ display: 'flex', justifyContent: 'center', gap: '16px', marginTop: '8px' }}>
            <button type="button" onClick={props.onCancel} style={linkStyle}>
              取消
            </button>
            <button type="button" onClick={props.onConfirm} style={{ ...linkStyle, fontWeight: 600 }}>
              确认重新设置
            </button>
          </div>
        </>
      ) : (
        <>
          <p>主密码记录已损坏，无法用任何密码解锁。</p>
          <button type="button" onClick={props.onAsk} style={{ ...linkStyle, marginTop: '8px' }}>
            重新设置主密码
          </button>
        </>
      )}
    </div>
  );
}
