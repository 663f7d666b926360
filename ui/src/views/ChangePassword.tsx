import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { WRONG_PASSWORD_ERROR, changeMasterPassword } from '../api';
import { useCall } from '../calls';
import { useBusy } from '../hooks';
import { checkNewPassword } from '../newPassword';
import { FieldError, marked } from './FieldError';
import { PasswordStrength } from './PasswordStrength';
import { fieldStyle, primaryButtonStyle, secondaryActionStyle } from './styles';

type Errors = { current?: string; password?: string; confirmation?: string };

/** "修改主密码": the current password, then the new one twice. */
export function ChangePassword({ onChanged }: { onChanged: () => void }) {
  const [open, setOpen] = useState(false);
  if (!open) {
    return (
      <button type="button" onClick={() => setOpen(true)} style={secondaryActionStyle}>
        修改主密码
      </button>
    );
  }
  return (
    <ChangeForm
      onDone={(changed) => {
        setOpen(false);
        if (changed) onChanged();
      }}
    />
  );
}

function ChangeForm({ onDone }: { onDone: (changed: boolean) => void }) {
  const { call } = useCall();
  const [current, setCurrent] = useState('');
  const [password, setPassword] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [errors, setErrors] = useState<Errors>({});
  const { busy, run } = useBusy();
  const fields = { current: useRef<HTMLInputElement>(null), password: useRef<HTMLInputElement>(null), confirmation: useRef<HTMLInputElement>(null) };
  useLayoutEffect(() => fields.current.current?.focus(), []);

  const refuse = (next: Errors) => {
    setErrors(next);
    const first = (['current', 'password', 'confirmation'] as const).find((k) => next[k]);
    if (first) {
      fields[first].current?.focus();
      fields[first].current?.select();
    }
  };

  const submit = () =>
    run(async () => {
      const refused: Errors = current === '' ? { current: '请输入当前主密码' } : checkNewPassword(password, confirmation);
      if (Object.keys(refused).length > 0) return refuse(refused);
      // The core's other refusals go to the toast; a wrong current password belongs to its field.
      let wrong = false;
      const answer = changeMasterPassword(current, password).catch((e: unknown) => {
        if (String(e) !== WRONG_PASSWORD_ERROR) throw e;
        wrong = true;
    });
    const done = await call(answer, () => !wrong && onDone(true));
    if (done && wrong) refuse({ current: WRONG_PASSWORD_ERROR });
    });
  const onEnter = (e: KeyboardEvent) => e.key === 'Enter' && void submit();

  const field = (key: keyof Errors, placeholder: string, value: string, set: (v: string) => void) => (
    <div>
      <input
        ref={fields[key]}
        type="password"
        placeholder={placeholder}
        aria-label={placeholder}
        value={value}
        onInput={(e) => {
          set(e.currentTarget.value);
          if (errors[key]) setErrors({ ...errors, [key]: undefined });
        }}
        onKeyDown={onEnter}
        style={fieldStyle}
        {...marked(`change-${key}-error`, errors[key])}
      />
      <FieldError id={`change-${key}-error`} error={errors[key]} />
      {key === 'password' && <PasswordStrength password={password} />}
    </div>
  );

  return (
    <section role="group" aria-label="修改主密码" style={{ display: 'grid', gap: '12px' }}>
      <h3 style={{ fontSize: '15px', fontWeight: 600 }}>修改主密码</h3>
      {field('current', '当前主密码', current, setCurrent)}
      {field('password', '新主密码', password, setPassword)}
      {field('confirmation', '确认新主密码', confirmation, setConfirmation)}
      <div style={{ display: 'flex', gap: '8px' }}>
        <button type="button" onClick={() => onDone(false)} style={{ ...secondaryActionStyle, flex: 1 }}>
          取消
        </button>
        <button
          type="button"
          disabled={busy}
          onClick={() => void submit()}
          style={{ ...primaryButtonStyle, flex: 1, opacity: busy ? 0.6 : 1 }}
        >
          {busy ? '处理中...' : '修改主密码'}
        </button>
      </div>
    </section>
  );
}
