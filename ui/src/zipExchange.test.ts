import { describe, expect, it } from 'vitest';
import { isZip } from './zipExchange';

describe('the ZIP of everything', () => {
  it.each([
    ['a ZIP named .json', [0x50, 0x4b, 0x03, 0x04, 0x14, 0x00], true],
    ['an export document', [...new TextEncoder().encode('{"items":[]}')], false],
    ['an empty archive, which holds nothing to import', [0x50, 0x4b, 0x05, 0x06], false],
    ['a file shorter than the signature', [0x50, 0x4b], false],
    ['an empty file', [], false],
  ])('%s is recognised by its first bytes: %s', async (_, bytes, zip) => {
    expect(await isZip(new Blob([new Uint8Array(bytes)]))).toBe(zip);
  });
});
