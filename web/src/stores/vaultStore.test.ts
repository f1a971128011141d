import { describe, expect, test, vi } from 'vitest';

import { createClient } from '../api/client';
import { FakeTransport } from '../api/fakeTransport';
import type { SettingsPatch } from '../api/settingsSync';
import type { MoveResult, OpenedVault, Theme, TreeNode } from '../api/types';
import type { ToastKind, ToastOptions } from '../components/toast';
import { createNoteSaver } from '../note/savePipeline';
import { createVaultStore, reduceSelection, withNewNote, type Tab, type TabsPort, type View } from './vaultStore';

const note = (rel: string, modifiedMs = 0): TreeNode => ({
  name: rel.slice(rel.lastIndexOf('/') + 1),
  rel,
  kind: 'note',
  children: null,
  modifiedMs,
});
const folder = (rel: string, children: TreeNode[]): TreeNode => ({
  name: rel.slice(rel.lastIndexOf('/') + 1),
  rel,
  kind: 'folder',
  children,
  modifiedMs: 0,
});

const vault = (tree: TreeNode[]): OpenedVault => ({
  root: '/v',
  name: 'v',
  tree,
  theme: 'dark',
  lightPalette: 'paper',
  darkPalette: 'basalt',
  outlineSound: false,
  cursorAnimation: true,
  imageUpload: { mode: 'local', command: '' },
});

/** Tabs kept as a plain list, enough to see what the store asks of them. */
class FakeTabs implements TabsPort {
  list: Tab[] = [];
  tabs = () => [...this.list];
  open = (tab: Tab) => {
    if (!this.list.some((t) => JSON.stringify(t) === JSON.stringify(tab))) this.list.push(tab);
  };
  followFocus = () => {};
  close = (tab: Tab) => {
    this.list = this.list.filter((t) => JSON.stringify(t) !== JSON.stringify(tab));
  };
  replace = () => {};
  remap = () => {};
  removeUnder = (rel: string) => {
    this.list = this.list.filter((t) => t.kind !== 'vault' || !(t.rel === rel || t.rel.startsWith(`${rel}/`)));
  };
  applyLinkRewrites = () => {};
  titleRequests: Tab[] = [];
  requestTitleFocus = (tab: Tab) => {
    this.titleRequests.push(tab);
  };
  clear = () => {
    this.list = [];
  };
}

function setup(tree: TreeNode[] = []) {
  const transport = new FakeTransport();
  const client = createClient(transport, { sourceId: 'test' });
  const toasts: { kind: ToastKind; title: string; options?: ToastOptions }[] = [];
  const themes: Theme[] = [];
  const broadcasts: SettingsPatch[] = [];
  let currentTree = tree;
  transport.on('load_tree', () => currentTree);
  const store = createVaultStore({
    api: client.api,
    trackUsage: () => {},
    broadcast: (patch) => broadcasts.push(patch),
    toaster: {
      show: (kind, title, options) => {
        toasts.push({ kind, title, ...(options ? { options } : {}) });
      },
    },
    text: (key, params) => (params ? `${key} ${JSON.stringify(params)}` : key),
    look: {
      applyTheme: (theme) => themes.push(theme),
      applyPalettes: () => {},
      darkShown: () => false,
      watchSystemTheme: () => {},
    },
    now: () => new Date(2026, 11, 16, 9, 30),
  });
  const tabs = new FakeTabs();
  store.getState().connectTabs(tabs);
  const ready = (t: TreeNode[]) => {
    store.getState().adoptVaultSnapshot(vault(t));
  };
  return {
    api: client.api,
    transport,
    store,
    toasts,
    themes,
    broadcasts,
    tabs,
    ready,
    setTree: (t: TreeNode[]) => {
      currentTree = t;
    },
  };
}

type VaultStore = ReturnType<ReturnType<typeof setup>['store']['getState']>;

const noteView = (rel: string): View => ({ type: 'note', note: { kind: 'vault', rel } });

describe('opening the vault', () => {
  test('startup with a vault: ready, its look applied, the eight newest notes as recent', async () => {
    const { transport, store, themes } = setup();
    const notes = Array.from({ length: 10 }, (_, i) => note(`n${String(i)}.md`, i));
    transport.on('startup', () => vault([folder('f', notes.slice(0, 5)), ...notes.slice(5)]));
    const before = store.getState().vaultVersion;
    await store.getState().startup();
    const s = store.getState();
    expect(s.status).toBe('ready');
    expect(s.root).toBe('/v');
    expect(s.darkPalette).toBe('basalt');
    expect(themes).toEqual(['dark']);
    expect(s.vaultVersion).not.toBe(before);
    expect(s.recentNotes).toEqual(['n9.md', 'n8.md', 'n7.md', 'n6.md', 'n5.md', 'n4.md', 'n3.md', 'n2.md']);
  });

  test('startup without a vault shows the welcome screen in the system look; a failure too, with a toast', async () => {
    const { transport, store, themes, toasts } = setup();
    transport.on('startup', () => null);
    await store.getState().startup();
    expect(store.getState().status).toBe('welcome');
    expect(themes).toEqual(['system']);

    const failing = setup();
    failing.transport.on('startup', () => {
      throw { kind: 'io', message: 'disk gone' };
    });
    await failing.store.getState().startup();
    expect(failing.store.getState().status).toBe('welcome');
    expect(failing.toasts).toEqual([{ kind: 'error', title: 'disk gone' }]);
    expect(toasts).toEqual([]);
  });

  test('hydrateSettings takes the settings; without a vault path the window is on welcome; a failure leaves it loading', async () => {
    const { transport, store } = setup();
    transport.on('get_settings', () => ({ ...vault([]), language: 'en', vaultPath: null, vaultName: null }));
    await store.getState().hydrateSettings();
    expect(store.getState()).toMatchObject({ status: 'welcome', root: '', name: '', darkPalette: 'basalt' });

    const failing = setup();
    failing.transport.on('get_settings', () => {
      throw 'no';
    });
    await failing.store.getState().hydrateSettings();
    expect(failing.store.getState().status).toBe('loading');
  });
});

describe('vaultVersion', () => {
  test('moves on with every change of the notes: tree re-read, note written, vault adopted', async () => {
    const { store, ready } = setup();
    const seen = new Set<number>();
    const look = () => {
      const v = store.getState().vaultVersion;
      expect(seen.has(v)).toBe(false);
      seen.add(v);
    };
    look();
    ready([note('a.md')]);
    look();
    await store.getState().refreshTree();
    look();
    store.getState().touchNote('a.md', 5, true);
    look();
    ready([note('a.md')]);
    look();
    const v = store.getState().vaultVersion;
    store.getState().touchNote('a.md', 6, false);
    expect(store.getState().vaultVersion).toBe(v);
  });
});

describe('moving', () => {
  test('a folder and a note inside it move as the folder; a note into its own folder does nothing', async () => {
    const { transport, store, ready } = setup();
    ready([folder('a', [note('a/n.md')]), folder('b', [])]);
    const moved: string[] = [];
    transport.on('move_entry', (args) => {
      const rel = String(args?.rel);
      moved.push(rel);
      return { next: `b/${rel}`, rewrites: [], files: [] } satisfies MoveResult;
    });
    expect(reduceSelection(['a/n.md', 'a', 'a'])).toEqual(['a']);
    await store.getState().moveEntries(['a/n.md', 'a'], 'b');
    expect(moved).toEqual(['a']);
    moved.length = 0;
    await store.getState().moveEntries(['a/n.md'], 'a');
    await store.getState().moveEntries(['a'], 'a/sub');
    expect(moved).toEqual([]);
  });

  test('six notes with links rewritten in two files give the links toast and the moved toast; a failure does not stop the rest', async () => {
    const { transport, store, ready, toasts } = setup();
    const rels = ['1.md', '2.md', '3.md', '4.md', '5.md', '6.md', 'bad.md'];
    ready([...rels.map((r) => note(r)), folder('to', [])]);
    transport.on('move_entry', (args) => {
      const rel = String(args?.rel);
      if (rel === 'bad.md') throw { kind: 'io', message: 'cannot move bad.md' };
      return { next: `to/${rel}`, rewrites: [], files: rel < '4' ? ['x.md'] : ['y.md'] } satisfies MoveResult;
    });
    await store.getState().moveEntries(rels, 'to');
    expect(toasts.map((t) => t.title)).toEqual([
      'cannot move bad.md',
      'toast.linksRewritten.other {"count":2}',
      'tree.movedMany {"count":6}',
    ]);
  });

  test('renaming the folder of the shown note keeps it shown under its new rel and remaps the pins', async () => {
    const { transport, store, ready } = setup();
    ready([folder('a', [note('a/n.md')])]);
    const writes: unknown[] = [];
    transport.on('write_app_data', (args) => {
      writes.push(args);
      return null;
    });
    transport.on('read_app_data', () => '["a/n.md"]');
    await store.getState().loadPinned();
    store.getState().setView(noteView('a/n.md'));
    transport.on('rename_entry', () => ({ next: 'b', rewrites: [], files: ['c.md'] }) satisfies MoveResult);
    expect(await store.getState().renameEntry('a', 'b')).toBe('b');
    expect(store.getState().view).toEqual(noteView('b/n.md'));
    expect(store.getState().pinned).toEqual(['b/n.md']);
    expect(writes).toEqual([{ name: 'pinned', content: '["b/n.md"]' }]);
  });
});

describe('open folders under a rename or move', () => {
  test.each([
    { what: 'renaming', run: (s: VaultStore) => s.renameEntry('a', 'b'), next: 'b', open: ['ab', 'b', 'b/s', 'b/s/t'] },
    { what: 'moving', run: (s: VaultStore) => s.moveEntry('a', 'x'), next: 'x/a', open: ['ab', 'x', 'x/a', 'x/a/s', 'x/a/s/t'] },
  ])('$what a folder keeps it and the folders inside it open, and nothing else changes', async ({ run, next, open }) => {
    const { transport, store, ready } = setup();
    ready([folder('a', [folder('a/s', [folder('a/s/t', [])])]), folder('ab', []), folder('x', [])]);
    for (const rel of ['a', 'a/s', 'a/s/t', 'ab']) store.getState().toggleExpanded(rel);
    const answer = () => ({ next, rewrites: [], files: [] }) satisfies MoveResult;
    transport.on('rename_entry', answer);
    transport.on('move_entry', answer);
    await run(store.getState());
    expect([...store.getState().expanded].sort()).toEqual(open);
  });

  test('a refused rename leaves the open folders as they were', async () => {
    const { transport, store, ready, toasts } = setup();
    ready([folder('a', [folder('a/s', [])]), folder('b', [])]);
    store.getState().toggleExpanded('a');
    store.getState().toggleExpanded('a/s');
    transport.on('rename_entry', () => {
      throw { kind: 'conflict', message: 'b already exists' };
    });
    expect(await store.getState().renameEntry('a', 'b')).toBeNull();
    expect([...store.getState().expanded].sort()).toEqual(['a', 'a/s']);
    expect(toasts.map((t) => t.title)).toEqual(['b already exists']);
  });
});

describe('deleting', () => {
  test('the shown note of A, B, C shows C; deleting C when shown and last shows B', async () => {
    const { transport, store, ready, tabs, toasts } = setup();
    ready([note('A.md'), note('B.md'), note('C.md')]);
    transport.on('delete_entry', () => null);
    for (const rel of ['A.md', 'B.md', 'C.md']) store.getState().setView(noteView(rel));
    store.getState().setView(noteView('B.md'));
    await store.getState().deleteEntries(['B.md']);
    expect(store.getState().view).toEqual(noteView('C.md'));
    expect(tabs.list).toEqual([
      { kind: 'vault', rel: 'A.md' },
      { kind: 'vault', rel: 'C.md' },
    ]);
    expect(toasts).toEqual([{ kind: 'success', title: 'toast.movedToTrash', options: { description: 'B' } }]);

    const last = setup();
    last.ready([note('A.md'), note('B.md'), note('C.md')]);
    last.transport.on('delete_entry', () => null);
    for (const rel of ['A.md', 'B.md', 'C.md']) last.store.getState().setView(noteView(rel));
    await last.store.getState().deleteEntries(['C.md']);
    expect(last.store.getState().view).toEqual(noteView('B.md'));
  });

  test('several at once give one toast with the count and drop their recent notes', async () => {
    const { transport, store, ready, toasts } = setup();
    ready([folder('f', [note('f/x.md')]), note('y.md')]);
    transport.on('delete_entry', () => null);
    store.getState().pushRecent('f/x.md');
    await store.getState().deleteEntries(['f', 'f/x.md', 'y.md']);
    expect(store.getState().recentNotes).toEqual([]);
    expect(toasts).toEqual([{ kind: 'success', title: 'tree.trashedMany {"count":2}' }]);
  });
});

// The page's saver against the same fake back end, whose notes live in a map, and timers
// the test runs by hand.
function withSaver(files: Record<string, string>) {
  const t = setup();
  const disk = new Map(Object.entries(files));
  let timers: (() => void)[] = [];
  const saver = createNoteSaver({
    client: t.api,
    toasts: { show: () => {}, dismiss: () => {} },
    text: (key) => key,
    now: () => 0,
    touchNote: () => {},
    setSaveState: () => {},
    showHistory: () => {},
    setTimer: (run) => {
      timers.push(run);
      return run;
    },
    clearTimer: (run) => {
      timers = timers.filter((r) => r !== run);
    },
  });
  t.store.getState().connectNotes(saver);
  const move = (from: string, to: string) => {
    for (const [rel, text] of [...disk]) {
      if (rel === from || rel.startsWith(`${from}/`)) {
        disk.delete(rel);
        disk.set(to + rel.slice(from.length), text);
      }
    }
  };
  t.transport.on('save_note', (args) => {
    disk.set(String(args?.rel), String(args?.content));
    return { kind: 'saved' };
  });
  t.transport.on('move_entry', (args) => {
    const rel = String(args?.rel);
    const next = `${String(args?.dir)}/${rel.slice(rel.lastIndexOf('/') + 1)}`;
    move(rel, next);
    return { next, rewrites: [], files: [] } satisfies MoveResult;
  });
  t.transport.on('rename_entry', (args) => {
    const rel = String(args?.rel);
    const slash = rel.lastIndexOf('/');
    const next = `${slash < 0 ? '' : rel.slice(0, slash + 1)}${String(args?.name)}${rel.endsWith('.md') ? '.md' : ''}`;
    move(rel, next);
    return { next, rewrites: [], files: [] } satisfies MoveResult;
  });
  t.transport.on('delete_entry', (args) => {
    move(String(args?.rel), '.trash');
    return null;
  });
  const runTimers = () => {
    const due = timers;
    timers = [];
    for (const run of due) run();
  };
  const saves = () => t.transport.calls.filter((c) => c.command === 'save_note').map((c) => [c.args?.rel, c.args?.content]);
  const commands = () => t.transport.calls.map((c) => c.command).filter((c) => c !== 'load_tree');
  return { ...t, saver, disk, runTimers, saves, commands };
}

describe('open notes under a rename, move or delete', () => {
  test.each([
    { what: 'moving the note', run: (s: VaultStore) => s.moveEntry('f/n.md', 'g'), at: 'g/n.md' },
    { what: 'moving it with another', run: (s: VaultStore) => s.moveEntries(['f/n.md', 'o.md'], 'g'), at: 'g/n.md' },
    { what: 'renaming it', run: (s: VaultStore) => s.renameEntry('f/n.md', 'm'), at: 'f/m.md' },
    { what: 'renaming its folder', run: (s: VaultStore) => s.renameEntry('f', 'h'), at: 'h/n.md' },
  ])('$what writes the typed text first and later text under the new path', async ({ run, at }) => {
    const h = withSaver({ 'f/n.md': 'old', 'o.md': 'other' });
    h.ready([folder('f', [note('f/n.md')]), note('o.md'), folder('g', [])]);
    h.saver.open({ kind: 'vault', rel: 'f/n.md' }, 'old');
    h.saver.edit('vault:f/n.md', () => 'typed');
    await run(h.store.getState());
    expect(h.commands()[0]).toBe('save_note');
    expect(h.disk.get(at)).toBe('typed');
    expect(h.disk.has('f/n.md')).toBe(false);
    // The view of the old path going away writes nothing there.
    await h.saver.close('vault:f/n.md');
    h.saver.edit(`vault:${at}`, () => 'typed more');
    h.runTimers();
    await h.saver.flushAll();
    expect(h.saves()).toEqual([
      ['f/n.md', 'typed'],
      [at, 'typed more'],
    ]);
    expect(h.disk.has('f/n.md')).toBe(false);
    expect(h.saver.base(`vault:${at}`)).toBe('typed more');
  });

  test('text typed while the move is under way is saved once, under the new path', async () => {
    const h = withSaver({ 'n.md': 'old' });
    h.ready([note('n.md'), folder('g', [])]);
    let answer: () => void = () => {};
    h.transport.on('move_entry', () => {
      return new Promise((resolve) => {
        answer = () => {
          h.disk.delete('n.md');
          h.disk.set('g/n.md', 'old');
          resolve({ next: 'g/n.md', rewrites: [], files: [] } satisfies MoveResult);
        };
      });
    });
    h.saver.open({ kind: 'vault', rel: 'n.md' }, 'old');
    const moving = h.store.getState().moveEntry('n.md', 'g');
    await vi.waitFor(() => {
      expect(h.commands()).toContain('move_entry');
    });
    h.saver.edit('vault:n.md', () => 'typed');
    h.runTimers();
    expect(h.saves()).toEqual([]);
    answer();
    await moving;
    h.runTimers();
    await h.saver.flushAll();
    expect(h.saves()).toEqual([['g/n.md', 'typed']]);
    expect([...h.disk]).toEqual([['g/n.md', 'typed']]);
  });

  test('deleting writes the last text into the deleted note, then drops it: the file is not made again', async () => {
    const h = withSaver({ 'n.md': 'old' });
    h.ready([note('n.md')]);
    h.saver.open({ kind: 'vault', rel: 'n.md' }, 'old');
    h.saver.edit('vault:n.md', () => 'typed');
    await h.store.getState().deleteEntry('n.md');
    expect(h.commands().slice(0, 2)).toEqual(['save_note', 'delete_entry']);
    h.saver.edit('vault:n.md', () => 'late');
    await h.saver.close('vault:n.md');
    await h.saver.flushAll();
    expect([...h.disk]).toEqual([['.trash', 'typed']]);
    expect(h.saver.openNotes()).toEqual([]);
  });

  test('showing another note writes the one left at once', () => {
    const h = withSaver({ 'a.md': 'old', 'b.md': 'b' });
    h.ready([note('a.md'), note('b.md')]);
    h.store.getState().setView(noteView('a.md'));
    h.saver.open({ kind: 'vault', rel: 'a.md' }, 'old');
    h.saver.edit('vault:a.md', () => 'typed');
    h.store.getState().setView(noteView('a.md'));
    expect(h.saves()).toEqual([]);
    h.store.getState().setView(noteView('b.md'));
    expect(h.saves()).toEqual([['a.md', 'typed']]);
  });

  test('a failed move leaves the note where it was, its later text saved there', async () => {
    const h = withSaver({ 'n.md': 'old' });
    h.ready([note('n.md'), folder('g', [])]);
    h.transport.on('move_entry', () => {
      throw { kind: 'io', message: 'no' };
    });
    h.saver.open({ kind: 'vault', rel: 'n.md' }, 'old');
    await h.store.getState().moveEntry('n.md', 'g');
    h.saver.edit('vault:n.md', () => 'typed');
    h.runTimers();
    await h.saver.flushAll();
    expect(h.saves()).toEqual([['n.md', 'typed']]);
  });
});

describe('new notes', () => {
  // Named by their stems, as the back end names notes.
  const n = (rel: string): TreeNode => ({ ...note(rel), name: rel.slice(rel.lastIndexOf('/') + 1, -3) });
  const rels = (nodes: readonly TreeNode[] | null): string[] => (nodes ?? []).map((node) => node.rel);

  test.each<[string, TreeNode[], string, string[]]>([
    ['after the folders, among the notes by name, letter case aside', [folder('z', []), n('apple.md'), n('Zebra.md')], 'Untitled.md', ['z', 'apple.md', 'Untitled.md', 'Zebra.md']],
    ['a number after the bare name', [n('Untitled.md'), n('Untitled 3.md')], 'Untitled 2.md', ['Untitled.md', 'Untitled 2.md', 'Untitled 3.md']],
    ['last when every name comes first', [n('a.md')], 'Untitled.md', ['a.md', 'Untitled.md']],
    ['after a name with an accent only by code point', [n('Über.md'), n('Ünten.md')], 'Untitled.md', ['Untitled.md', 'Über.md', 'Ünten.md']],
    ['once, when a listing read since holds it', [n('Untitled.md')], 'Untitled.md', ['Untitled.md']],
  ])('at the top: %s', (_what, tree, rel, order) => {
    expect(rels(withNewNote(tree, rel, 5))).toEqual(order);
  });

  test('in a folder only the nodes on its path change; a folder the tree lacks is null', () => {
    const other = folder('b', [n('b/x.md')]);
    const tree = [folder('a', [folder('a/in', [n('a/in/z.md')])]), other, n('top.md')];
    const next = withNewNote(tree, 'a/in/New.md', 7) ?? [];
    expect(rels(next[0]?.children?.[0]?.children ?? [])).toEqual(['a/in/New.md', 'a/in/z.md']);
    expect(next[0]?.children?.[0]?.children?.[0]).toEqual({ name: 'New', rel: 'a/in/New.md', kind: 'note', children: null, modifiedMs: 7 });
    expect(next[1]).toBe(other);
    expect(rels(tree[0]?.children?.[0]?.children ?? [])).toEqual(['a/in/z.md']);
    expect(withNewNote(tree, 'gone/New.md', 7)).toBeNull();
  });

  test('Ctrl+N shows the new note with its title asked for and puts its row in without listing the vault', async () => {
    const { transport, store, ready, tabs } = setup();
    ready([folder('f', [n('f/a.md')])]);
    store.getState().setView(noteView('f/a.md'));
    transport.on('create_note', (args) => {
      expect(args).toEqual({ dir: 'f', title: 'common.untitled' });
      return 'f/Untitled.md';
    });
    transport.on('load_tree', () => {
      throw new Error('the whole tree was listed again');
    });
    const before = store.getState().vaultVersion;
    expect(await store.getState().createNote('f')).toBe('f/Untitled.md');
    expect(store.getState().view).toEqual(noteView('f/Untitled.md'));
    expect(tabs.titleRequests).toEqual([{ kind: 'vault', rel: 'f/Untitled.md' }]);
    expect(rels(store.getState().tree[0]?.children ?? [])).toEqual(['f/a.md', 'f/Untitled.md']);
    expect(store.getState().vaultVersion).toBeGreaterThan(before);
  });
});

describe('daily notes', () => {
  test('opening today twice creates it once, with the daily template, in a new journal folder', async () => {
    const { transport, store, ready, setTree } = setup();
    ready([]);
    const made: unknown[] = [];
    transport.on('read_template', () => '# Today\n');
    transport.on('create_folder', (args) => {
      made.push(['folder', args]);
      return 'journal';
    });
    transport.on('create_note', (args) => {
      made.push(['note', args]);
      setTree([folder('journal', [note('journal/2026-12-16.md')])]);
      return 'journal/2026-12-16.md';
    });
    transport.on('write_note', (args) => {
      made.push(['write', args]);
      return null;
    });
    expect(await store.getState().openDailyNote()).toBe('journal/2026-12-16.md');
    expect(await store.getState().openDailyNote()).toBe('journal/2026-12-16.md');
    expect(made).toEqual([
      ['folder', { dir: '', name: 'journal' }],
      ['note', { dir: 'journal', title: '2026-12-16' }],
      ['write', { rel: 'journal/2026-12-16.md', content: '# Today\n' }],
    ]);
    expect(store.getState().view).toEqual(noteView('journal/2026-12-16.md'));
    expect(store.getState().expanded.has('journal')).toBe(true);
  });

  test('a daily note whose folder has another case opens as the tree names it', async () => {
    const { transport, store, ready } = setup();
    ready([folder('Journal', [note('Journal/2026-12-16.md')])]);
    transport.on('create_note', () => {
      throw new Error('must not create');
    });
    expect(await store.getState().openDailyNote()).toBe('Journal/2026-12-16.md');
    expect(store.getState().view).toEqual(noteView('Journal/2026-12-16.md'));
  });

  test('a folder made under another name stops the creation without a note', async () => {
    const { transport, store, ready } = setup();
    ready([]);
    transport.on('read_template', () => {
      throw { kind: 'not_found', message: 'no template' };
    });
    transport.on('create_folder', () => 'journal 2');
    transport.on('create_note', () => {
      throw new Error('must not create');
    });
    expect(await store.getState().openDailyNote()).toBeNull();
    expect(store.getState().view).toBeNull();
  });
});

describe('pins', () => {
  test.each<[string, string | null, string[]]>([
    ['keeps the texts that are notes of the tree', '["a.md", 3, "gone.md", "f"]', ['a.md']],
    ['a missing file is no pins', null, []],
    ['unparsable JSON is no pins', '[oops', []],
    ['a value that is no list keeps the pins shown', '{"a.md": true}', ['old.md']],
  ])('loading %s', async (_what, stored, pins) => {
    const { transport, store, ready } = setup();
    ready([note('a.md'), folder('f', [])]);
    store.setState({ pinned: ['old.md'] });
    transport.on('read_app_data', () => stored);
    await store.getState().loadPinned();
    expect(store.getState().pinned).toEqual(pins);
  });

  test('a pin that fails to save is reported and stays', async () => {
    const { transport, store, ready, toasts } = setup();
    ready([note('a.md')]);
    transport.on('write_app_data', () => {
      throw { kind: 'io', message: 'read-only' };
    });
    await store.getState().togglePin('a.md');
    expect(store.getState().pinned).toEqual(['a.md']);
    expect(toasts).toEqual([{ kind: 'error', title: 'read-only' }]);
  });
});

describe('settings', () => {
  test('a change is applied, broadcast and saved; a failed save is shown and the change stays', async () => {
    const { transport, store, themes, broadcasts, toasts } = setup();
    transport.on('set_theme', () => {
      throw { kind: 'io', message: 'settings not writable' };
    });
    await store.getState().setTheme('light');
    expect(themes).toEqual(['light']);
    expect(store.getState().theme).toBe('light');
    expect(broadcasts).toEqual([{ theme: 'light' }]);
    expect(toasts).toEqual([{ kind: 'error', title: 'settings not writable' }]);
  });
});

describe('outside notes', () => {
  test('a file inside the vault notes folder opens as the vault note; others as outside tabs, the last shown', () => {
    const { store, ready, tabs } = setup();
    ready([]);
    store.getState().openExternalNotes([
      { path: '/v/notes/a/b.md', title: 'b' },
      { path: '/v/other.md', title: 'other' },
    ]);
    expect(tabs.list).toEqual([
      { kind: 'vault', rel: 'a/b.md' },
      { kind: 'external', path: '/v/other.md' },
    ]);
    expect(store.getState().view).toEqual({ type: 'note', note: { kind: 'external', path: '/v/other.md' } });
    expect(store.getState().expanded.has('a')).toBe(true);
  });
});
