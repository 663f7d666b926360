import type { FileRecord } from './types';

/** A stored file as the core answers it: an image unless the media type says otherwise. */
export function file(id: string, fields: Partial<FileRecord> = {}): FileRecord {
  const media_type = fields.media_type ?? 'image/jpeg';
  const image = media_type.startsWith('image/');
  return {
    id,
    kind: image ? '照片' : '收据',
    caption: '',
    name: `${id}.${image ? 'jpg' : 'pdf'}`,
    media_type,
    size: 1000,
    width: image ? 400 : 0,
    height: image ? 300 : 0,
    added_at: '2026-01-01T00:00:00+00:00',
    ...fields,
  };
}
