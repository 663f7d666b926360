import { useEffect } from 'preact/hooks';
import { useStore } from './store';

/** What the window reports once a download is written (or has failed). */
export const DOWNLOAD_EVENT = 'stowage-download';
type DownloadOutcome = { path?: string; error?: string };

/**
 * Hands the text to the web view as a download, byte for byte: the window asks
 * where to save it, a browser puts it in its download folder.
 */
export function download(text: string, name: string, type: string) {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.click();
  URL.revokeObjectURL(url);
}

/**
 * Listens, while the view is shown, for the window's word on a download it
 * started: a failure goes to the toast, a saved file's path to `onSaved`.
 */
export function useDownloadOutcome(onSaved?: (path: string) => void) {
  const store = useStore();
  useEffect(() => {
    const reported = (e: Event) => {
      const { path, error } = (e as CustomEvent<DownloadOutcome>).detail ?? {};
      if (error !== undefined) store.setError(error);
      else if (path) onSaved?.(path);
    };
    window.addEventListener(DOWNLOAD_EVENT, reported);
    return () => window.removeEventListener(DOWNLOAD_EVENT, reported);
  }, []);
}
