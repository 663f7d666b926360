import type { CSSProperties } from 'preact';

/** The box of every text field and list: a quiet frame on the secondary background. */
export const fieldFrame: CSSProperties = {
  borderRadius: '8px',
  border: '1px solid var(--border)',
  background: 'var(--bg-secondary)',
  color: 'var(--text-primary)',
};

/** Text fields and lists of the editor and the settings page. */
export const fieldStyle: CSSProperties = {
  ...fieldFrame,
  width: '100%',
  padding: '10px',
  fontSize: '14px',
};

/** The fill of the page's primary actions. */
export const accentFill: CSSProperties = { border: 'none', background: 'var(--accent)', color: 'var(--on-fill)' };

/** The fill of what cannot be undone. */
export const dangerFill: CSSProperties = { border: 'none', background: 'var(--danger)', color: 'var(--on-fill)' };

/** The full-width accent buttons: unlock/create on the lock screen, save on the settings page. */
export const primaryButtonStyle: CSSProperties = {
  ...accentFill,
  padding: '12px',
  borderRadius: '8px',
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
export const secondaryActionStyle: CSSProperties = { ...actionStyle, ...fieldFrame };
