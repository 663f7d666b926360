import { FileText, ImageOff } from 'lucide-preact';
import { useCallback, useRef, useState } from 'preact/hooks';
import { thumbAddress } from '../upload';

interface Props {
  id: string;
  /** The side of the square it fills on screen, in CSS pixels: the one its class gives it. */
  size: number;
  alt: string;
  className?: string;
  /** Drawn when the core sends no picture: a document's icon rather than a broken image. */
  document?: boolean;
}

/** A file's picture, cut to a square; the core makes it at the size asked. */
export function Thumb({ id, size, alt, className = '', document = false }: Props) {
  const [failed, setFailed] = useState<string | null>(null);
  // A picture taken off the page (its row scrolled out of the list) drops its request,
  // rather than holding it open until answered: thousands of them would pile up.
  const shown = useRef<HTMLImageElement | null>(null);
  const picture = useCallback((img: HTMLImageElement | null) => {
    if (img === null) shown.current?.removeAttribute('src');
    shown.current = img;
  }, []);
  if (failed === id) {
    const Icon = document ? FileText : ImageOff;
    return (
      <span role="img" aria-label={alt} className={`thumb thumb-missing ${className}`}>
        <Icon size={Math.round(size / 2)} />
      </span>
    );
  }
  return (
    <img
      key={id}
      ref={picture}
      src={thumbAddress(id, size, window.devicePixelRatio || 1)}
      alt={alt}
      width={size}
      height={size}
      decoding="async"
      draggable={false}
      className={`thumb ${className}`}
      onError={() => setFailed(id)}
    />
  );
}
