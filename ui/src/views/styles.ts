import type { CSSProperties } from 'preact';

/** Text fields and lists of the editor and the settings page. */
export const fieldStyle: CSSProperties = {
  width: '100%',
  padding: '10px',
  borderRadius: '8px',
  border: '1px solid var(--border)',
  background: 'var(--bg-secondary)',
  color: 'var(--text-primary)',
  fontSize: '14px',
};

/** The full-width accent buttons: unlock/create on the lock screen, save on the settings page. */
export const primaryButtonStyle: CSSProperties = {
  padding: '12px',
  borderRadius: '8px',
  border: 'none',
  background: 'var(--accent)',
  color: '#fff',
  fontSize: '15px',
  fontWeight: 600,
  cursor: 'pointer',
};

/** The settings page's wide action buttons: export, wipe and the wipe's second step. */
export const actionStyle: CSSProperties = {
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'center',
  gap: '8px',
  padding: '12px',
  borderRadius: '8px',
  fontSize: '14px',
  cursor: 'pointer',
};

/** The quieter action buttons: export, import, backups and every cancel. */
export const secondaryActionStyle: CSSProperties = {
  ...actionStyle,
  border: '1px solid var(--border)',
  background: 'var(--bg-secondary)',
  color: 'var(--text-primary)',
};
