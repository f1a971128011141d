import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

import type { VaultSearchResult } from '../api';
import { uiText } from '../text';
import { createSearchStore, type SearchStoreDeps } from './searchStore';
import { storageKeys } from './storage';
import { MemoryStorage } from './testStorage';
import { createUiStore, type UiState } from './uiStore';
import { createUpdateStore, progressTracker } from './updateStore';
import type { AvailableUpdate, DownloadEvent, Updater } from './updater';

const page = vi.hoisted(() => ({
  usage: [] as string[],
  broadcasts: [] as unknown[],
  setParagraphFocus: vi.fn<(enabled: boolean) => Promise<null>>(),
  errors: [] as string[],
}));

vi.mock('../api', async (importOriginal) => {
  const real = await importOriginal<typeof import('../api')>();
  return {
    ...real,
    api: { ...real.api, setParagraphFocus: page.setParagraphFocus },
    trackUsage: (name: string) => page.usage.push(name),
    broadcastSettings: (patch: unknown) => page.broadcasts.push(patch),
  };
});
vi.mock('sonner', () => ({
  toast: Object.assign((text: string) => text, { error: (text: string) => page.errors.push(text) }),
}));

let storage: MemoryStorage;
beforeEach(() => {
  storage = new MemoryStorage();
  vi.stubGlobal('localStorage', storage);
  page.usage.length = 0;
  page.broadcasts.length = 0;
  page.errors.length = 0;
  page.setParagraphFocus.mockReset();
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('uiStore', () => {
  test.each([
    [null, 240],
    ['100', 200],
    ['320', 320],
    ['9999', 480],
    ['wide', 240],
  ])('a stored sidebar width %j starts at %d', (stored, expected) => {
    if (stored !== null) storage.setItem(storageKeys.sidebarWidth, stored);
    expect(createUiStore().getState().sidebarWidth).toBe(expected);
  });

  test('the sidebar width is stored only when asked, and the default removes the key', () => {
    const ui = createUiStore();
    ui.getState().setSidebarWidth(300);
    expect(storage.getItem(storageKeys.sidebarWidth)).toBeNull();
    ui.getState().setSidebarWidth(310, true);
    expect(storage.getItem(storageKeys.sidebarWidth)).toBe('310');
    ui.getState().setSidebarWidth(240, true);
    expect(storage.getItem(storageKeys.sidebarWidth)).toBeNull();
    ui.getState().setSidebarWidth(50, true);
    expect(ui.getState().sidebarWidth).toBe(200);
    expect(storage.getItem(storageKeys.sidebarWidth)).toBe('200');
  });

  test('the shortcut bar starts hidden only for a stored "1" and stores each toggle', () => {
    storage.setItem(storageKeys.shortcutBarHidden, 'true');
    expect(createUiStore().getState().shortcutBarHidden).toBe(false);
    storage.setItem(storageKeys.shortcutBarHidden, '1');
    const ui = createUiStore();
    expect(ui.getState().shortcutBarHidden).toBe(true);
    ui.getState().toggleShortcutBar();
    expect(storage.getItem(storageKeys.shortcutBarHidden)).toBe('0');
  });

  test.each([false, true])('focus mode hides the sidebar and puts back its state (hidden before: %s)', (hidden) => {
    const ui = createUiStore();
    if (hidden) ui.getState().toggleSidebar();
    ui.getState().toggleFocusMode();
    expect(ui.getState()).toMatchObject({ focusMode: true, sidebarHidden: true });
    ui.getState().toggleFocusMode();
    expect(ui.getState()).toMatchObject({ focusMode: false, sidebarHidden: hidden });
    expect(page.usage).toEqual(['focus_mode']);
  });

  test('the palette counts an opening only when it was closed, and opens aside only on request', () => {
    const ui = createUiStore();
    ui.getState().openPaletteAside();
    expect(ui.getState()).toMatchObject({ paletteOpen: true, paletteAside: true });
    ui.getState().openPaletteWith('#tag');
    expect(ui.getState()).toMatchObject({ paletteOpen: true, paletteAside: false, paletteQuery: '#tag' });
    ui.getState().setPaletteOpen(false);
    ui.getState().setPaletteOpen(true);
    expect(ui.getState()).toMatchObject({ paletteOpen: true, paletteAside: false });
    expect(page.usage).toEqual(['palette', 'palette']);
  });

  test('paragraph focus is broadcast and saved; a failed save flips it back here only', async () => {
    const ui = createUiStore();
    page.setParagraphFocus.mockResolvedValueOnce(null);
    ui.getState().toggleParagraphFocus();
    await vi.waitFor(() => {
      expect(page.setParagraphFocus).toHaveBeenCalledWith(true);
    });
    expect(ui.getState().paragraphFocus).toBe(true);

    page.setParagraphFocus.mockRejectedValueOnce({ kind: 'io', message: 'disk full' });
    ui.getState().toggleParagraphFocus();
    expect(ui.getState().paragraphFocus).toBe(false);
    await vi.waitFor(() => {
      expect(ui.getState().paragraphFocus).toBe(true);
    });
    expect(page.broadcasts).toEqual([{ paragraphFocus: true }, { paragraphFocus: false }]);
    expect(page.usage).toEqual(['paragraph_focus']);
    expect(page.errors).toEqual(['disk full']);
  });
});

function result(name: string): VaultSearchResult {
  return { notes: [{ rel: `${name}.md`, title: name, titleMatch: false, lines: [], more: 0 }], totalLines: 0, totalNotes: 1 };
}

/** A search store whose searches wait until the test answers them. */
function searchFixture() {
  const calls: { args: [string, string | null, string | null]; answer(r: VaultSearchResult): void; fail(message: string): void }[] = [];
  const ui = createUiStore();
  const usage: string[] = [];
  const deps: SearchStoreDeps = {
    searchVault: (...args) =>
      new Promise((resolve, reject) => {
        calls.push({ args, answer: resolve, fail: (message) => { reject(new Error(message)); } });
      }),
    trackUsage: (name) => usage.push(name),
    ui: (): UiState => ui.getState(),
  };
  return { store: createSearchStore(deps), calls, ui, usage };
}

const settle = () => new Promise<void>((resolve) => { setTimeout(resolve, 0); });

describe('searchStore', () => {
  test('typing runs one search 180 ms after the last change, with the query as typed', () => {
    vi.useFakeTimers();
    const { store, calls } = searchFixture();
    for (const text of ['a', 'ab', 'ab ']) {
      store.getState().setQuery(text);
      vi.advanceTimersByTime(100);
    }
    expect(calls).toHaveLength(0);
    vi.advanceTimersByTime(80);
    expect(calls.map((c) => c.args)).toEqual([['ab ', null, null]]);
    expect(store.getState().loading).toBe(true);
  });

  test('a blank search without folder or tag clears the results and asks nothing', async () => {
    const { store, calls } = searchFixture();
    store.getState().setTag('work');
    calls[0]?.answer(result('a'));
    await settle();
    expect(store.getState().results).not.toBeNull();
    store.getState().setTag(null);
    expect(calls).toHaveLength(1);
    expect(store.getState()).toMatchObject({ results: null, loading: false, error: null });
  });

  test('only the latest search is applied; a failure keeps the results', async () => {
    const { store, calls } = searchFixture();
    store.getState().apply({ query: 'one', folder: 'f', tag: null });
    store.getState().setFolder(null);
    calls[1]?.answer(result('second'));
    calls[0]?.answer(result('first'));
    await settle();
    expect(store.getState().results?.notes[0]?.rel).toBe('second.md');

    store.getState().setTag('t');
    calls[2]?.fail('search failed');
    await settle();
    expect(store.getState()).toMatchObject({ loading: false, error: 'search failed' });
    expect(store.getState().results?.notes[0]?.rel).toBe('second.md');
  });

  test('an answer arriving after a reset for another vault is dropped, and a pending wait is cancelled', async () => {
    vi.useFakeTimers();
    const { store, calls } = searchFixture();
    store.getState().setFolder('a');
    store.getState().setQuery('late');
    store.getState().reset('/vaults/other');
    vi.advanceTimersByTime(500);
    expect(calls).toHaveLength(1);
    calls[0]?.answer(result('old'));
    await vi.runAllTimersAsync();
    expect(store.getState()).toMatchObject({ results: null, loading: false, query: '', folder: null, open: false });
  });

  test('show counts a closed panel, leaves focus mode, shows the sidebar and searches a new query', () => {
    const { store, calls, ui, usage } = searchFixture();
    ui.getState().toggleSidebar();
    ui.getState().toggleFocusMode();
    store.getState().show('#x');
    store.getState().show('#x');
    expect(usage).toEqual(['search_panel']);
    expect(ui.getState()).toMatchObject({ focusMode: false, sidebarHidden: false });
    expect(store.getState()).toMatchObject({ open: true, focusNonce: 2, query: '#x' });
    expect(calls).toHaveLength(1);
  });

  test('refresh searches again only while the panel is open with results', async () => {
    const { store, calls } = searchFixture();
    store.getState().setTag('t');
    calls[0]?.answer(result('a'));
    await settle();
    store.getState().refresh();
    expect(calls).toHaveLength(1);
    store.getState().show();
    store.getState().refresh();
    expect(calls).toHaveLength(2);
  });

  test('kept searches: the same search twice removes it; stored under the vault root', () => {
    const { store } = searchFixture();
    const key = storageKeys.savedSearches('/v');
    store.getState().reset('/v');
    store.getState().toggleSaved();
    expect(store.getState().saved).toEqual([]);

    store.getState().apply({ query: '  plans ', folder: 'work', tag: null });
    store.getState().toggleSaved();
    store.getState().apply({ query: 'other', folder: null, tag: 'x' });
    store.getState().toggleSaved();
    expect(JSON.parse(storage.getItem(key) ?? '')).toEqual([
      { query: 'other', folder: null, tag: 'x' },
      { query: 'plans', folder: 'work', tag: null },
    ]);
    store.getState().apply({ query: 'plans', folder: 'work', tag: null });
    store.getState().toggleSaved();
    expect(store.getState().saved).toEqual([{ query: 'other', folder: null, tag: 'x' }]);
    store.getState().removeSaved({ query: ' other', folder: null, tag: 'x' });
    expect(JSON.parse(storage.getItem(key) ?? '')).toEqual([]);
  });

  test('without a vault root nothing is stored', () => {
    const { store } = searchFixture();
    store.getState().apply({ query: 'q', folder: null, tag: null });
    store.getState().toggleSaved();
    expect(store.getState().saved).toHaveLength(1);
    expect(storage.length).toBe(0);
  });

  test.each([
    ['not json', []],
    ['{"query":"x"}', []],
    ['[{"query":"a","folder":"f","tag":"t"},{"query":3},null,"b",[],{"query":"c","folder":7}]', [
      { query: 'a', folder: 'f', tag: 't' },
      { query: 'c', folder: null, tag: null },
    ]],
  ])('stored kept searches %j load as %j', (stored, expected) => {
    storage.setItem(storageKeys.savedSearches('/v'), stored);
    const { store } = searchFixture();
    store.getState().reset('/v');
    expect(store.getState().saved).toEqual(expected);
  });
});

const offered: AvailableUpdate = { currentVersion: '0.17.0', version: '0.18.0', date: null, body: null, rawJson: {} };

function updateFixture(overrides: Partial<Updater> = {}) {
  const notices = { info: [] as string[], error: [] as string[] };
  const updater: Updater = {
    check: () => Promise.resolve(offered),
    download: () => Promise.resolve(),
    install: () => Promise.resolve(),
    restart: () => Promise.resolve(),
    ...overrides,
  };
  const store = createUpdateStore(updater, {
    info: (text) => notices.info.push(text),
    error: (text, detail) => notices.error.push(detail === undefined ? text : `${text} ${detail}`),
  });
  return { store, notices };
}

describe('updateStore', () => {
  test('a check finds an update, or tells a non-silent caller there is none', async () => {
    const found = updateFixture();
    await found.store.getState().check();
    expect(found.store.getState()).toMatchObject({ status: 'available', version: '0.18.0', update: offered });

    const none = updateFixture({ check: () => Promise.resolve(null) });
    await none.store.getState().check();
    expect(none.notices.info).toEqual([]);
    await none.store.getState().check({ silent: false });
    expect(none.store.getState().status).toBe('idle');
    expect(none.notices.info).toEqual([uiText('toast.latest')]);
  });

  test.each([
    [new Error('network down'), `${uiText('toast.updateCheckFailed')} network down`],
    [new Error(''), uiText('toast.updateCheckFailed')],
    [undefined, uiText('toast.updateCheckFailed')],
  ])('a failed check (%j) says %j, with its reason, only when not silent', async (failure, text) => {
    const { store, notices } = updateFixture({ check: () => Promise.reject(failure) });
    await store.getState().check();
    expect(store.getState().status).toBe('error');
    expect(notices.error).toEqual([]);
    await store.getState().check({ silent: false });
    expect(notices.error).toEqual([text]);
  });

  test('check and download are ignored while a download runs', async () => {
    let finish: () => void = () => {};
    const check = vi.fn(() => Promise.resolve(offered));
    const { store } = updateFixture({ check, download: () => new Promise<void>((resolve) => { finish = resolve; }) });
    await store.getState().check();
    const downloading = store.getState().download();
    expect(store.getState().status).toBe('downloading');
    await store.getState().check();
    await store.getState().download();
    expect(check).toHaveBeenCalledTimes(1);
    finish();
    await downloading;
    expect(store.getState()).toMatchObject({ status: 'ready', progress: 100 });
  });

  test.each<[string, number | null, number[], (number | null)[]]>([
    ['a known size', 200, [50, 100, 300], [0, 25, 75, 100, 100]],
    ['an unknown size', null, [50, 100], [null, 100]],
    ['a size of 0', 0, [50], [null, 100]],
  ])('download progress with %s', (_what, contentLength, chunks, expected) => {
    const seen: (number | null)[] = [];
    const track = progressTracker((progress) => seen.push(progress));
    track({ event: 'Started', data: { contentLength } });
    for (const chunkLength of chunks) track({ event: 'Progress', data: { chunkLength } });
    track({ event: 'Finished' });
    expect(seen).toEqual(expected);
  });

  test('a download reports its progress into the store', async () => {
    const seen: (number | null)[] = [];
    const { store } = updateFixture({
      download: (_update, onEvent: (event: DownloadEvent) => void) => {
        onEvent({ event: 'Started', data: { contentLength: 10 } });
        onEvent({ event: 'Progress', data: { chunkLength: 4 } });
        seen.push(store.getState().progress);
        return Promise.resolve();
      },
    });
    await store.getState().check();
    await store.getState().download();
    expect(seen).toEqual([40]);
    expect(store.getState()).toMatchObject({ status: 'ready', progress: 100 });
  });

  test('a failed download goes back to available; a failed install back to ready', async () => {
    const failingDownload = updateFixture({ download: () => Promise.reject(new Error('')) });
    await failingDownload.store.getState().check();
    await failingDownload.store.getState().download();
    expect(failingDownload.store.getState()).toMatchObject({ status: 'available', progress: null });
    expect(failingDownload.notices.error).toEqual([uiText('toast.updateDownloadFailed')]);

    const restart = vi.fn(() => Promise.resolve());
    const failingInstall = updateFixture({ install: () => Promise.reject(new Error('signature mismatch')), restart });
    await failingInstall.store.getState().restartAndInstall();
    expect(failingInstall.store.getState().status).toBe('idle');
    await failingInstall.store.getState().check();
    await failingInstall.store.getState().download();
    await failingInstall.store.getState().restartAndInstall();
    expect(failingInstall.store.getState().status).toBe('ready');
    expect(failingInstall.notices.error).toEqual([`${uiText('toast.updateInstallFailed')} signature mismatch`]);
    expect(restart).not.toHaveBeenCalled();
  });

  test('the shell without an updater answers that there is no update', async () => {
    const texts: string[] = [];
    const store = createUpdateStore(undefined, { info: (t) => texts.push(t), error: (t) => texts.push(t) });
    await store.getState().check({ silent: false });
    expect(store.getState().status).toBe('idle');
    expect(texts).toEqual([uiText('toast.latest')]);
  });
});
