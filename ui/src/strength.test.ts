import { describe, expect, it } from 'vitest';
import { estimateStrength, passwordLength } from './strength';

describe('estimateStrength', () => {
  it('rates a common password low and a long passphrase high', async () => {
    expect(await estimateStrength('password')).toBeLessThanOrEqual(1);
    expect(await estimateStrength('12345678')).toBeLessThanOrEqual(1);
    expect(await estimateStrength('车库 lamp violet 1987 jump')).toBeGreaterThanOrEqual(3);
  });
});

describe('passwordLength', () => {
  it.each([
    ['abcdefgh', 8],
    ['七个字的新密码', 7],
    ['🔑🔑', 2],
  ])('%j has %d characters', (text, n) => {
    expect(passwordLength(text)).toBe(n);
  });
});
