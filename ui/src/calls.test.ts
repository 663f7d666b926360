import { describe, expect, it, vi } from 'vitest';
import { settle } from './calls';

describe('settle', () => {
  it('hands the answer on, waits for what is done with it, and resolves to true', async () => {
    const done: string[] = [];
    const use = async (value: number) => {
      await Promise.resolve();
      done.push(`used ${value}`);
    };
    const fail = vi.fn();
    expect(await settle(Promise.resolve(7), use, fail)).toBe(true);
    expect(done).toEqual(['used 7']);
    expect(fail).not.toHaveBeenCalled();
  });

  it('gives a failure to `fail` alone and resolves to false instead of rejecting', async () => {
    const use = vi.fn();
    const fail = vi.fn();
    expect(await settle(Promise.reject('应用已锁定'), use, fail)).toBe(false);
    expect(fail).toHaveBeenCalledExactlyOnceWith('应用已锁定');
    expect(use).not.toHaveBeenCalled();
    expect(await settle(Promise.reject(new Error('x')))).toBe(false);
  });
});
