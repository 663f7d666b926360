import { describe, expect, it } from 'vitest';
import { pageFromFragment } from './pageAddress';

describe('pageFromFragment', () => {
  it.each([
    ['#items', 'items'],
    ['#settings', 'settings'],
    ['#dashboard', 'dashboard'],
    ['', 'dashboard'],
    ['#', 'dashboard'],
    // Views that are not pages, near misses, and names every object has.
    ['#main', 'dashboard'],
    ['#unlock', 'dashboard'],
    ['#Items', 'dashboard'],
    ['#items/', 'dashboard'],
    ['#%69tems', 'dashboard'],
    ['##items', 'dashboard'],
    ['#constructor', 'dashboard'],
    ['#__proto__', 'dashboard'],
  ])('%j opens %s', (hash, page) => {
    expect(pageFromFragment(hash)).toBe(page);
  });
});
