import type { CSSProperties } from 'preact';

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
