import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { TreeNode } from '../api';
import type { FakeTransport } from '../api/fakeTransport';

// Each test loads the page's modules afresh; the mocked modules are made once, so the
// fake back end and the storage they use are shared here.
const shared = vi.hoisted(() => ({ storage: new Map<string, string>(), backend: null as FakeTransport | null }));

vi.mock('../api/instance', async () => {
  const { createClient } = await import('../api/client');
  const { FakeTransport } = await import('../api/fakeTransport');
  shared.backend = new FakeTransport();
  return { client: createClient(shared.backend) };
});
vi.mock('../stores/storage', () => ({
  readStorage: (key: string) => shared.storage.get(key) ?? null,
  writeStorage: (key: string, value: string) => shared.storage.set(key, value),
  removeStorage: (key: string) => shared.storage.delete(key),
}));
vi.mock('sonner', () => ({ toast: { warning: vi.fn() } }));

const root = '/home/u/vault';
const note = (rel: string): TreeNode => ({ name: rel, rel, kind: 'note', children: null, modifiedMs: 0 });
const tree: TreeNode[] = [
  note('a.md'),
  note('b.md'),
  { name: 'f', rel: 'f', kind: 'folder', children: [note('f/c.md')], modifiedMs: 0 },
];

/** The page's modules as a fresh page loads them, with the vault `root` open. */
async function page(options: { crashed?: unknown; authorise?: (paths: string[]) => unknown } = {}) {
  vi.resetModules();
  await import('../api/instance');
  const backend = shared.backend as FakeTransport;
  backend.calls.length = 0;
  const memoryStorage = shared.storage;
  const callsOf = (command: string) => backend.calls.filter((call) => call.command === command).map((call) => call.args);
  backend.on('take_crashed_notes', () => (typeof options.crashed === 'function' ? (options.crashed as () => unknown)() : (options.crashed ?? [])));
  backend.on('authorize_external_notes', (args) => {
    const paths = args?.paths as string[];
    return options.authorise ? options.authorise(paths) : paths.map((path) => ({ path, title: path }));
  });
  backend.on('record_usage', () => null);
  const session = await import('./session');
  const { useTabsStore } = await import('./tabsStore');
  const { useVaultStore } = await import('../stores/vaultStore');
  const { tabKey, viewToTab } = await import('./tabs');
  const { toast } = await import('sonner');
  vi.mocked(toast.warning).mockClear();
  useVaultStore.setState({ status: 'ready', root, tree, view: null });
  const state = () => {
    const tabs = useTabsStore.getState();
    const view = useVaultStore.getState().view;
    return {
      tabs: tabs.tabs.map(tabKey),
      panes: tabs.split?.panes.map(tabKey) ?? null,
      sizes: tabs.split?.sizes ?? null,
      solo: tabs.solo.entries.map(tabKey),
      soloIndex: tabs.solo.index,
      view: view ? tabKey(viewToTab(view)) : null,
      treeSort: useVaultStore.getState().treeSort,
    };
  };
  return { session, memoryStorage, callsOf, state, warning: vi.mocked(toast.warning), useTabsStore, useVaultStore };
}

const saved = (value: unknown) => JSON.stringify(value);

beforeEach(() => {
  shared.storage.clear();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('session restore', () => {
  it('brings back tabs, split, histories, the shown pane and the tree sort', async () => {
    const p = await page();
    p.memoryStorage.set(
      p.session.sessionKey(root),
      saved({
        tabs: [{ kind: 'vault', rel: 'a.md' }, 'b.md', { kind: 'graph' }],
        view: { type: 'note', rel: 'b.md' },
        treeSort: 'modified',
        panes: {
          split: {
            panes: [{ kind: 'vault', rel: 'a.md' }, { kind: 'vault', rel: 'b.md' }],
            sizes: [3, 1],
            histories: [{ entries: ['f/c.md', 'a.md'], index: 1 }, { entries: ['b.md'], index: 0 }],
          },
          solo: { entries: [], index: -1 },
        },
      }),
    );
    await p.session.restoreSession(root);
    expect(p.state()).toEqual({
      tabs: ['vault:a.md', 'vault:b.md', 'graph'],
      panes: ['vault:a.md', 'vault:b.md'],
      sizes: [0.75, 0.25],
      solo: [],
      soloIndex: -1,
      view: 'vault:b.md',
      treeSort: 'modified',
    });
    expect(p.useTabsStore.getState().split?.histories[0]?.entries.length).toBe(2);
  });

  it('drops the parts that do not parse and the notes that are gone, and keeps the rest', async () => {
    const p = await page();
    p.memoryStorage.set(
      p.session.sessionKey(root),
      saved({
        tabs: [42, { kind: 'vault' }, 'gone.md', 'a.md', { kind: 'chart' }, 'f/c.md', null],
        view: { type: 'note', note: 'gone.md' },
        treeSort: 'sideways',
        panes: { split: 'broken', solo: { entries: ['a.md', 'gone.md', 'f/c.md', 7], index: 2.5 } },
      }),
    );
    await p.session.restoreSession(root);
    expect(p.state()).toEqual({
      tabs: ['vault:a.md', 'vault:f/c.md'],
      panes: null,
      sizes: null,
      // The saved view is gone, so the first tab is shown and recorded.
      solo: ['vault:a.md', 'vault:f/c.md', 'vault:a.md'],
      soloIndex: 2,
      view: 'vault:a.md',
      treeSort: 'name',
    });
  });

  it('treats an unparsable session as missing and restores nothing', async () => {
    const p = await page();
    p.memoryStorage.set(p.session.sessionKey(root), '{"tabs": [');
    await p.session.restoreSession(root);
    expect(p.state().tabs).toEqual([]);
    expect(p.state().view).toBeNull();
  });

  it('reads the earlier versions\u2019 key when the session is missing, and copies it over', async () => {
    const p = await page();
    const old = saved({ tabs: ['a.md'], view: { type: 'note', note: { kind: 'vault', rel: 'a.md' } } });
    p.memoryStorage.set(p.session.legacySessionKey(root), old);
    await p.session.restoreSession(root);
    expect(p.state().view).toBe('vault:a.md');
    expect(p.memoryStorage.get(p.session.sessionKey(root))).toBe(old);
  });

  it('inserts the tray\u2019s notes at their places and removes the tray', async () => {
    const p = await page();
    p.memoryStorage.set(p.session.sessionKey(root), saved({ tabs: ['a.md', 'b.md'], view: null }));
    p.memoryStorage.set(
      p.session.trayKey(root),
      saved([
        { index: 9, note: { kind: 'graph' } },
        { index: 'first', note: 'f/c.md' },
        { index: 1, note: { kind: 'vault', rel: 'f/c.md' } },
        { index: 0, note: 'a.md' },
      ]),
    );
    await p.session.restoreSession(root);
    expect(p.state().tabs).toEqual(['vault:a.md', 'vault:f/c.md', 'vault:b.md', 'graph']);
    expect(p.memoryStorage.has(p.session.trayKey(root))).toBe(false);
  });

  it('a tray without a saved session starts from an empty one', async () => {
    const p = await page();
    p.memoryStorage.set(p.session.trayKey(root), saved([{ index: 0, note: 'b.md' }]));
    await p.session.restoreSession(root);
    expect(p.state().tabs).toEqual(['vault:b.md']);
    expect(p.state().view).toBe('vault:b.md');
  });

  it('a split with one pane left restores without a split, with that pane\u2019s history', async () => {
    const p = await page();
    p.memoryStorage.set(
      p.session.sessionKey(root),
      saved({
        tabs: ['a.md', 'gone.md'],
        view: { type: 'note', note: 'gone.md' },
        panes: {
          split: {
            panes: ['a.md', 'gone.md'],
            sizes: [0.5, 0.5],
            histories: [{ entries: ['b.md'], index: 0 }, { entries: ['gone.md'], index: 0 }],
          },
          solo: { entries: [], index: -1 },
        },
      }),
    );
    await p.session.restoreSession(root);
    expect(p.state()).toMatchObject({ tabs: ['vault:a.md'], panes: null, solo: ['vault:b.md', 'vault:a.md'], soloIndex: 1, view: 'vault:a.md' });
  });
});

describe('outside notes in a restored session', () => {
  const session = saved({
    tabs: [{ kind: 'external', path: '/o/kept.md' }, { kind: 'external', path: '/o/refused.md' }, 'a.md'],
    view: { type: 'note', note: { kind: 'external', path: '/o/refused.md' } },
    panes: { split: null, solo: { entries: [{ kind: 'external', path: '/o/history.md' }, 'a.md'], index: 1 } },
  });

  it('come back only when the back end authorises them', async () => {
    const p = await page({ authorise: (paths) => paths.filter((path) => path === '/o/kept.md').map((path) => ({ path, title: 'kept' })) });
    p.memoryStorage.set(p.session.sessionKey(root), session);
    await p.session.restoreSession(root);
    expect(p.callsOf('authorize_external_notes')).toEqual([{ paths: ['/o/kept.md', '/o/refused.md'] }]);
    expect(p.state().tabs).toEqual(['external:/o/kept.md', 'vault:a.md']);
    // Named only by local storage: never admitted.
    expect(p.state().solo).toEqual(['vault:a.md', 'external:/o/kept.md']);
    expect(p.state().view).toBe('external:/o/kept.md');
  });

  it('none come back when the authorisation fails', async () => {
    const p = await page({
      authorise: () => {
        throw { kind: 'other', message: 'state lock poisoned' };
      },
    });
    p.memoryStorage.set(p.session.sessionKey(root), session);
    await p.session.restoreSession(root);
    expect(p.state().tabs).toEqual(['vault:a.md']);
    expect(p.state().view).toBe('vault:a.md');
  });
});

describe('crashed notes in a restored session', () => {
  it('stay closed with the warning while every other tab comes back; the other vault keeps its own', async () => {
    const p = await page({ crashed: [`${root}\nvault:b.md`, `/other\nvault:x.md`] });
    p.memoryStorage.set(p.session.sessionKey(root), saved({ tabs: ['a.md', 'b.md'], view: { type: 'note', note: 'b.md' } }));
    await p.session.restoreSession(root);
    expect(p.state().tabs).toEqual(['vault:a.md']);
    expect(p.state().view).toBe('vault:a.md');
    expect(p.warning).toHaveBeenCalledWith('“b” was left closed', {
      description: "Tamsel quit while opening it last time, so it wasn't reopened. Open it again when you're ready.",
      duration: 10_000,
    });
    const { crashRecovery } = await import('./crashRecovery');
    expect([...(await crashRecovery.takeCrashed('/other'))]).toEqual(['vault:x.md']);
    expect([...(await crashRecovery.takeCrashed(root))]).toEqual([]);
    expect(p.callsOf('take_crashed_notes')).toHaveLength(1);
  });

  it('several left closed are counted', async () => {
    const p = await page({ crashed: [`${root}\nvault:a.md`, `${root}\nvault:b.md`] });
    p.memoryStorage.set(p.session.sessionKey(root), saved({ tabs: ['a.md', 'b.md', 'f/c.md'] }));
    await p.session.restoreSession(root);
    expect(p.state().tabs).toEqual(['vault:f/c.md']);
    expect(p.warning).toHaveBeenCalledWith('2 notes were left closed', expect.anything());
  });

  it('a failing or malformed crashed list counts as empty', async () => {
    const failing = () => {
      throw { kind: 'io', message: 'could not read the list' };
    };
    for (const crashed of [failing, { not: 'a list' }, [7, null]]) {
      const p = await page({ crashed });
      p.memoryStorage.set(p.session.sessionKey(root), saved({ tabs: ['a.md'] }));
      await p.session.restoreSession(root);
      expect(p.state().tabs).toEqual(['vault:a.md']);
      expect(p.warning).not.toHaveBeenCalled();
    }
  });
});

describe('session persistence', () => {
  it('saves 250 ms after the last change, only while a vault is ready, and at once before unload', async () => {
    vi.useFakeTimers();
    const listeners = new Map<string, () => void>();
    vi.stubGlobal('window', {
      innerWidth: 1500,
      addEventListener: (name: string, fn: () => void) => listeners.set(name, fn),
      removeEventListener: (name: string) => listeners.delete(name),
    });
    const p = await page();
    const stop = p.session.startSessionPersistence();
    const key = p.session.sessionKey(root);
    p.useTabsStore.getState().open({ kind: 'vault', rel: 'a.md' });
    vi.advanceTimersByTime(200);
    p.useVaultStore.getState().setTreeSort('modified');
    vi.advanceTimersByTime(200);
    expect(p.memoryStorage.has(key)).toBe(false);
    vi.advanceTimersByTime(60);
    expect(JSON.parse(p.memoryStorage.get(key) ?? 'null')).toMatchObject({
      tabs: [{ kind: 'vault', rel: 'a.md' }],
      treeSort: 'modified',
      view: null,
      panes: { split: null },
    });

    p.useTabsStore.getState().open({ kind: 'graph' });
    listeners.get('beforeunload')?.();
    expect((JSON.parse(p.memoryStorage.get(key) ?? 'null') as { tabs: unknown[] }).tabs).toHaveLength(2);

    p.memoryStorage.clear();
    p.useVaultStore.setState({ status: 'loading' });
    p.useTabsStore.getState().open({ kind: 'library' });
    vi.advanceTimersByTime(300);
    expect(p.memoryStorage.size).toBe(0);
    stop();
    vi.unstubAllGlobals();
  });

  it('a save during the restore does not overwrite the session being read', async () => {
    vi.useFakeTimers();
    let answer: (keys: string[]) => void = () => {};
    const p = await page({ crashed: new Promise<string[]>((resolve) => (answer = resolve)) });
    const stored = saved({ tabs: ['a.md', 'b.md'] });
    p.memoryStorage.set(p.session.sessionKey(root), stored);
    const stop = p.session.startSessionPersistence();
    const restoring = p.session.restoreSession(root);
    p.useTabsStore.getState().clear();
    p.useTabsStore.getState().open({ kind: 'graph' });
    vi.advanceTimersByTime(300);
    expect(p.memoryStorage.get(p.session.sessionKey(root))).toBe(stored);
    answer([]);
    await restoring;
    expect(p.state().tabs).toEqual(['vault:a.md', 'vault:b.md']);
    stop();
  });
});
