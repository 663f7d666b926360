import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { addFiles } from './fileDraft';
import { file } from './files.fixture';
import { newDraft } from './itemCheck';
import { createStore } from './store';

describe('store', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('starts on the unlock form and the dashboard, with no error', () => {
    const store = createStore();
    expect([store.view.value, store.page.value, store.error.value]).toEqual(['unlock', 'dashboard', '']);
  });

  it('leaves the main layout for the unlock form when the core is locked, keeping the page', () => {
    const store = createStore();
    store.setPage('items');
    store.setView('setup');
    store.showUnlockIfMain();
    expect(store.view.value).toBe('setup');
    store.setView('main');
    store.showUnlockIfMain();
    expect([store.view.value, store.page.value]).toEqual(['unlock', 'items']);
  });

  it('clears an error after exactly 3000 ms', () => {
    const store = createStore();
    store.setError('主密码错误');
    vi.advanceTimersByTime(2999);
    expect(store.error.value).toBe('主密码错误');
    vi.advanceTimersByTime(1);
    expect(store.error.value).toBe('');
  });

  it("lets the first error's timer clear a later error early", () => {
    const store = createStore();
    store.setError('first');
    vi.advanceTimersByTime(1000);
    store.setError('second');
    vi.advanceTimersByTime(2000);
    expect(store.error.value).toBe('');
    store.setError('third');
    vi.advanceTimersByTime(1000);
    expect(store.error.value).toBe('');
  });

  it('clears at once on an empty text and starts no timer', () => {
    const store = createStore();
    store.setError('x');
    vi.runAllTimers();
    store.setError('y');
    store.setError('');
    expect(store.error.value).toBe('');
    expect(vi.getTimerCount()).toBe(1);
  });

  it.each([
    ['the core locked behind the page', (store: ReturnType<typeof createStore>) => store.showUnlockIfMain()],
    ['the page locking', (store: ReturnType<typeof createStore>) => store.setView('unlock')],
  ])('keeps the editor over %s, without the uploads the core dropped', (_, lock) => {
    const store = createStore();
    store.setView('main');
    const draft = newDraft({ name: '相机' });
    store.setDraft({ ...draft, files: addFiles(draft.files!, [file('up', { name: 'a.jpg' })], { uploaded: true }) });
    lock(store);
    expect(store.draft.value?.form).toEqual({ name: '相机' });
    expect([store.draft.value?.files?.files, store.draft.value?.files?.dropped]).toEqual([[], ['a.jpg']]);
  });
});
