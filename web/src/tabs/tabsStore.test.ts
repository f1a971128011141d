import { beforeEach, describe, expect, it, vi } from 'vitest';

import { useVaultStore } from '../stores/vaultStore';
import { closeTab, closeTabsBeside, goBack, goForward, openNoteAside } from './actions';
import { mountNames, mountOf } from './mounts';
import { emptyHistory, tabKey, tabToView, viewToTab, type NoteTab, type Tab } from './tabs';
import { useTabsStore } from './tabsStore';
import { backend, callsOf } from './testBackend';

vi.mock('../api/instance', async () => {
  const { createClient } = await import('../api/client');
  const { backend: transport } = await import('./testBackend');
  return { client: createClient(transport) };
});

const v = (rel: string): NoteTab => ({ kind: 'vault', rel });
const A = v('a.md');
const B = v('b.md');
const C = v('c.md');

const strip = () => useTabsStore.getState().tabs.map(tabKey);
const panes = () => useTabsStore.getState().split?.panes.map(tabKey) ?? null;
const shown = () => {
  const view = useVaultStore.getState().view;
  return view ? tabKey(viewToTab(view)) : null;
};
const show = (tab: Tab) => {
  useVaultStore.getState().setView(tabToView(tab));
};

beforeEach(() => {
  useTabsStore.getState().clear();
  useVaultStore.setState({ status: 'ready', root: '/v', view: null });
  backend.calls.length = 0;
  backend.on('record_usage', () => null);
  vi.stubGlobal('window', { innerWidth: 1500 });
});

describe('tabs store', () => {
  it('opens a tab once, at the end of the strip', () => {
    const { open } = useTabsStore.getState();
    open(A);
    open(B);
    open(A);
    expect(strip()).toEqual(['vault:a.md', 'vault:b.md']);
  });

  it('counts the first split once and adds the note opened aside', async () => {
    show(A);
    useTabsStore.getState().openAside(A, B);
    useTabsStore.getState().openAside(B, C);
    await Promise.resolve();
    expect(panes()).toEqual(['vault:a.md', 'vault:b.md', 'vault:c.md']);
    expect(strip()).toEqual(['vault:a.md', 'vault:b.md', 'vault:c.md']);
    expect(callsOf('record_usage')).toEqual([{ event: 'split' }]);
  });

  it('takes split sizes only with one size per pane', () => {
    show(A);
    useTabsStore.getState().openAside(A, B);
    useTabsStore.getState().setSplitSizes([0.2, 0.3, 0.5]);
    expect(useTabsStore.getState().split?.sizes).toEqual([0.5, 0.5]);
    useTabsStore.getState().setSplitSizes([0.3, 0.7]);
    expect(useTabsStore.getState().split?.sizes).toEqual([0.3, 0.7]);
  });

  it('renaming a folder keeps its notes open under their new rels everywhere', () => {
    show(v('f/x.md'));
    show(B);
    useTabsStore.getState().openAside(B, v('f/y.md'));
    useTabsStore.getState().remap('f', 'g');
    const state = useTabsStore.getState();
    expect(strip()).toEqual(['vault:g/x.md', 'vault:b.md', 'vault:g/y.md']);
    expect(panes()).toEqual(['vault:b.md', 'vault:g/y.md']);
    expect(state.split?.histories[0]?.entries.map(tabKey)).toEqual(['vault:g/x.md', 'vault:b.md']);
  });

  it('deleting a folder closes its tabs, ends the split and forgets its notes', () => {
    show(A);
    show(v('f/x.md'));
    useTabsStore.getState().openAside(v('f/x.md'), B);
    useTabsStore.getState().removeUnder('f');
    const state = useTabsStore.getState();
    expect(strip()).toEqual(['vault:a.md', 'vault:b.md']);
    expect(state.split).toBeNull();
    expect(state.solo.entries.map(tabKey)).toEqual(['vault:b.md']);
  });

  it('swaps a renamed outside note in the strip and its pane', () => {
    const old: NoteTab = { kind: 'external', path: '/o/old.md' };
    const next: NoteTab = { kind: 'external', path: '/o/new.md' };
    show(A);
    useTabsStore.getState().openAside(A, old);
    useTabsStore.getState().replace(old, next);
    expect(strip()).toEqual(['vault:a.md', 'external:/o/new.md']);
    expect(panes()).toEqual(['vault:a.md', 'external:/o/new.md']);
    expect(useTabsStore.getState().split?.histories[1]?.entries.map(tabKey)).toEqual(['external:/o/new.md']);
  });

  it('numbers each kind of request on from the last one, also across a clear', () => {
    const store = useTabsStore.getState();
    store.requestReveal(A, 'line');
    store.requestReveal(B, 'other');
    store.applyLinkRewrites([{ from: 'a.md', to: 'b.md' }]);
    store.clear();
    store.requestReveal(A, 'again');
    expect(useTabsStore.getState().revealReq).toEqual({ key: 'vault:a.md', text: 'again', nonce: 3 });
    expect(useTabsStore.getState().linkRewritesReq?.nonce).toBe(1);
    expect(useTabsStore.getState().solo).toEqual(emptyHistory());
  });
});

describe('window-level tab actions', () => {
  it('closing the shown tab shows the next tab, then the previous one, then nothing', () => {
    show(A);
    show(B);
    show(C);
    show(B);
    closeTab(B);
    expect(shown()).toBe('vault:c.md');
    closeTab(C);
    expect(shown()).toBe('vault:a.md');
    closeTab(A);
    expect(shown()).toBeNull();
    expect(strip()).toEqual([]);
  });

  it('closing the shown pane shows its neighbour and keeps the split of the rest', () => {
    show(A);
    openNoteAside('b.md');
    show(B);
    openNoteAside('c.md');
    show(B);
    closeTab(B);
    expect(shown()).toBe('vault:a.md');
    expect(panes()).toEqual(['vault:a.md', 'vault:c.md']);
  });

  it('closing the others of a tab shows that tab when the shown one goes', () => {
    show(A);
    show(B);
    show(C);
    closeTabsBeside(A, 'right');
    expect(strip()).toEqual(['vault:a.md']);
    expect(shown()).toBe('vault:a.md');
  });

  it('back and forward show the stepped-to note without recording it again', () => {
    show(A);
    show(B);
    goBack();
    expect(shown()).toBe('vault:a.md');
    expect(useTabsStore.getState().solo.entries.map(tabKey)).toEqual(['vault:a.md', 'vault:b.md']);
    goForward();
    expect(shown()).toBe('vault:b.md');
    goForward();
    expect(shown()).toBe('vault:b.md');
  });

  it('opening aside with nothing shown just shows the note', () => {
    openNoteAside('f/a.md');
    expect(shown()).toBe('vault:f/a.md');
    expect(useTabsStore.getState().split).toBeNull();
    expect([...useVaultStore.getState().expanded]).toContain('f');
  });
});

describe('the vault store’s operations reach the tabs', () => {
  const note = (rel: string) => ({ name: rel, rel, kind: 'note' as const, children: null, modifiedMs: 0 });

  it('renaming the folder of the shown note keeps it shown, its pane and history following', async () => {
    backend.on('rename_entry', () => ({ next: 'g', rewrites: [{ from: 'f/x.md', to: 'g/x.md' }], files: [] }));
    backend.on('load_tree', () => [note('g/x.md'), note('b.md')]);
    show(B);
    show(v('f/x.md'));
    useTabsStore.getState().openAside(v('f/x.md'), A);
    await useVaultStore.getState().renameEntry('f', 'g');
    expect(shown()).toBe('vault:g/x.md');
    expect(strip()).toEqual(['vault:b.md', 'vault:g/x.md', 'vault:a.md']);
    expect(panes()).toEqual(['vault:g/x.md', 'vault:a.md']);
    expect(useTabsStore.getState().split?.histories[0]?.entries.map(tabKey)).toEqual(['vault:b.md', 'vault:g/x.md']);
    expect(useTabsStore.getState().linkRewritesReq?.rewrites).toEqual([{ from: 'f/x.md', to: 'g/x.md' }]);
  });

  it('deleting the shown note of A, B, C shows C, and its history forgets B', async () => {
    backend.on('delete_entry', () => null);
    backend.on('load_tree', () => [note('a.md'), note('c.md')]);
    show(A);
    show(B);
    show(C);
    show(B);
    await useVaultStore.getState().deleteEntry('b.md');
    expect(strip()).toEqual(['vault:a.md', 'vault:c.md']);
    expect(shown()).toBe('vault:c.md');
    expect(useTabsStore.getState().solo.entries.map(tabKey)).toEqual(['vault:a.md', 'vault:c.md']);
  });

  it('another vault clears the tabs', () => {
    show(A);
    useVaultStore.getState().adoptVaultSnapshot({
      root: '/w',
      name: 'w',
      tree: [],
      theme: 'system',
      lightPalette: 'default',
      darkPalette: 'default',
      outlineSound: true,
      cursorAnimation: true,
      imageUpload: { mode: 'local', command: '' },
    });
    expect(strip()).toEqual([]);
    expect(useTabsStore.getState().solo).toEqual(emptyHistory());
  });
});

describe('a renamed or moved note keeps its view', () => {
  const note = (rel: string) => ({ name: rel, rel, kind: 'note' as const, children: null, modifiedMs: 0 });
  /** The mount name of each tab in the strip, by key. */
  const mounts = () => {
    const { tabs, mounts: names } = useTabsStore.getState();
    return Object.fromEntries(tabs.map((tab) => [tabKey(tab), mountOf(names, tabKey(tab))]));
  };

  it('a rename keeps the mount name, a second one too; a note opened under the old name gets its own', async () => {
    let shownAtReread: string | null = null;
    backend.on('rename_entry', (args) => ({ next: args?.rel === 'a.md' ? 'n.md' : 'm.md', rewrites: [], files: [] }));
    backend.on('load_tree', () => {
      // The tabs and the shown view follow as soon as the saver does, before the tree is in.
      shownAtReread = shown();
      return [note('a.md'), note('m.md'), note('b.md')];
    });
    show(B);
    show(A);
    await useVaultStore.getState().renameEntry('a.md', 'n');
    expect(shownAtReread).toBe('vault:n.md');
    expect(mounts()).toEqual({ 'vault:b.md': 'vault:b.md', 'vault:n.md': 'vault:a.md' });
    // A new note under the old name while the renamed one is still open.
    show(A);
    const fresh = mounts()['vault:a.md'];
    expect(fresh).not.toBe('vault:a.md');
    await useVaultStore.getState().renameEntry('n.md', 'm');
    expect(mounts()).toEqual({ 'vault:b.md': 'vault:b.md', 'vault:m.md': 'vault:a.md', 'vault:a.md': fresh });
    // Closing the renamed note frees its name; the new note keeps the one it has.
    useTabsStore.getState().close(v('m.md'));
    expect(mounts()).toEqual({ 'vault:b.md': 'vault:b.md', 'vault:a.md': fresh });
  });

  it('a folder moved with two open notes inside, and an outside note renamed, keep their views', async () => {
    backend.on('move_entry', () => ({ next: 'g/f', rewrites: [], files: [] }));
    backend.on('load_tree', () => [note('g/f/x.md'), note('g/f/y.md')]);
    backend.on('rename_external_note', () => ({ path: '/out/new.md' }));
    show(v('f/x.md'));
    useTabsStore.getState().openAside(v('f/x.md'), v('f/y.md'));
    show({ kind: 'external', path: '/out/old.md' });
    await useVaultStore.getState().moveEntry('f', 'g');
    await useVaultStore.getState().renameExternalNote('/out/old.md', 'new');
    expect(mounts()).toEqual({
      'vault:g/f/x.md': 'vault:f/x.md',
      'vault:g/f/y.md': 'vault:f/y.md',
      'external:/out/new.md': 'external:/out/old.md',
    });
    expect(panes()).toEqual(['external:/out/new.md', 'vault:g/f/y.md']);
  });

  it('a shown note not yet in the strip never shares a mount name with a tab', () => {
    expect(mountNames(['vault:n.md', 'vault:a.md'], { 'vault:n.md': 'vault:a.md' })).toEqual(['vault:a.md', 'vault:a.md+']);
  });
});
