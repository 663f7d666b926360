import { defineConfig } from 'vitest/config';

// Unit tests cover the page's pure rules and its store; the browser tests in
// e2e/ run under node's own test runner against the real core.
export default defineConfig({
  test: {
    include: ['src/**/*.test.ts'],
  },
});
