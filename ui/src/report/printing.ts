/** Bringing the report's sheets to paper or to a PDF. */
import { invoke } from '../api';

/** The window's own call: prints the page through the platform's print operation. */
export const PRINT_REPORT_CALL = 'window:print_report';

export type PrintMode = 'pdf' | 'print';

/** What the window did: the PDF's path when one was saved; null when printed or cancelled. */
export interface PrintOutcome {
  path: string | null;
}

/** Inside the desktop window the page talks to it over WebKit's message handler. */
export function inWindow(): boolean {
  return (
    typeof (window as { webkit?: { messageHandlers?: { stowage?: unknown } } }).webkit?.messageHandlers?.stowage ===
    'object'
  );
}

/**
 * Prints the page: in the window through its print operation (a save dialog
 * first for a PDF, the print dialog for paper); in a browser, its own printing.
 */
export async function printPage(mode: PrintMode, fileName: string, title: string): Promise<PrintOutcome> {
  if (!inWindow()) {
    window.print();
    return { path: null };
  }
  return invoke<PrintOutcome>(PRINT_REPORT_CALL, { mode, file_name: fileName, title });
}

/**
 * Loads every picture of `root` now rather than when scrolled to, as paper needs
 * them all; resolves once each has loaded or failed. `progress` hears the count.
 */
export async function loadPictures(root: HTMLElement, progress: (done: number, of: number) => void): Promise<void> {
  const images = [...root.querySelectorAll<HTMLImageElement>('img')];
  let done = 0;
  progress(0, images.length);
  await Promise.all(
    images.map(async (img) => {
      img.loading = 'eager';
      try {
        await img.decode();
      } catch {
        // A picture that does not come prints as its empty frame.
      }
      progress(++done, images.length);
    }),
  );
}
