import { errorText } from '../errorText';

export function Toast({ text }: { text: string }) {
  const { message, detail } = errorText(text);
  return (
    <div
      role="alert"
      style={{
        position: 'fixed',
        bottom: '20px',
        left: '50%',
        transform: 'translateX(-50%)',
        maxWidth: '50%',
        // An error text without spaces (a path, a long cause) still wraps.
        overflowWrap: 'anywhere',
        padding: '10px 24px',
        borderRadius: '8px',
        background: 'var(--danger)',
        color: 'var(--on-fill)',
        fontSize: '14px',
        zIndex: 200,
      }}
    >
      <div>{message}</div>
      {detail && <div className="toast-detail">详情：{detail}</div>}
    </div>
  );
}
