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
