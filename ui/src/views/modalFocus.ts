import { useLayoutEffect } from 'preact/hooks';

// A disabled control takes no focus: the wrap goes past it.
const FOCUSABLE = ['button', 'input', 'select', 'textarea'].map((tag) => `${tag}:not(:disabled)`).join(', ');

/**
 * Keeps the keyboard inside the dialog while it is open and hands focus back to
 * whatever opened it when it closes.
 */
export function useModalFocus(panel: { current: HTMLElement | null }, first: { current: HTMLElement | null }) {
  useLayoutEffect(() => {
    const opener = document.activeElement;
    first.current?.focus();
    // Focus that lands outside by any other route than Tab (a click on the
    // document's edge, a script) is brought back.
    const keepInside = (e: FocusEvent) => {
      if (panel.current && !panel.current.contains(e.target as Node)) first.current?.focus();
    };
    document.addEventListener('focusin', keepInside);
    return () => {
      document.removeEventListener('focusin', keepInside);
      if (opener instanceof HTMLElement && opener.isConnected) opener.focus();
    };
  }, []);
}

/** Tab and Shift+Tab wrap around at the dialog's last and first control. */
export function wrapTab(e: KeyboardEvent, panel: HTMLElement) {
  const controls = [...panel.querySelectorAll<HTMLElement>(FOCUSABLE)];
  const here = document.activeElement;
  if (e.shiftKey && (here === controls[0] || here === panel)) {
    e.preventDefault();
    controls.at(-1)?.focus();
  } else if (!e.shiftKey && here === controls.at(-1)) {
    e.preventDefault();
    controls[0]?.focus();
  }
}
