// The page's picture of the open vault: tree, shown view, open folders, recent and pinned
// notes, and the appearance settings that come with the vault. Every file operation goes
// through the back end and then brings the tree, the tabs, the recent and pinned lists and
// the shown view in line with the answer, telling the user what happened.
//
// The store is made by `createVaultStore` from its dependencies (the client, the toasts,
// the look), so tests run it against the fake transport; `useVaultStore` is the page's.
// The tabs live in their own store; the vault store reaches them through `TabsPort`,
// which the tabs store connects once it exists (`connectTabs`). The note saver is reached
// the same way (`NotesPort`, `connectNotes`): a rename, move or delete writes the open
// notes it touches first, and their unsaved text follows them to the new path; showing
// another view writes the note left.
import { create } from 'zustand';

import {
  api as pageApi,
  broadcastSettings as pageBroadcast,
  errorMessage,
  trackUsage as pageTrackUsage,
  type Api,
  type DarkPalette,
  type ExternalNote,
  type ImageUpload,
  type LightPalette,
  type MoveResult,
  type OpenedVault,
  type PathChange,
  type SettingsPatch,
  type Theme,
  type TreeNode,
  type UsageEvent,
} from '../api';
import { pageToaster, type Toaster } from '../components/toast';
import { relName, relParent } from '../components/names';
import { noteKey } from '../note/noteText';
import { holdKeysForNewTitle, takeKeysForNewTitle } from '../note/typeAhead';
import { uiText } from '../text';
import { isUnder, remapRel, remapRels, tabToView, viewToTab, type NoteTab, type Tab, type View } from '../tabs/tabs';
import { applyPalettes, applyTheme } from './look';

// ---- Tabs and views --------------------------------------------------------------------

export type { NoteTab, Tab, View, ViewTab } from '../tabs/tabs';

/** What the vault store asks of the tabs. */
export interface TabsPort {
  /** The open tabs in strip order. */
  tabs(): Tab[];
  open(tab: Tab): void;
  followFocus(from: Tab | null, to: Tab | null, record: boolean): void;
  close(tab: Tab): void;
  replace(old: Tab, next: NoteTab): void;
  remap(from: string, to: string): void;
  removeUnder(rel: string): void;
  applyLinkRewrites(rewrites: PathChange[]): void;
  requestTitleFocus(tab: Tab): void;
  clear(): void;
}

/** Until the tabs store connects, the strip is empty and requests go nowhere. */
export const noTabs: TabsPort = {
  tabs: () => [],
  open: () => {},
  followFocus: () => {},
  close: () => {},
  replace: () => {},
  remap: () => {},
  removeUnder: () => {},
  applyLinkRewrites: () => {},
  requestTitleFocus: () => {},
  clear: () => {},
};

/** What the vault store asks of the note saver (the page's saver offers exactly this). */
export interface NotesPort {
  /** The notes the saver holds. */
  openNotes(): NoteTab[];
  /** Writes the note's unsaved text now. */
  flush(key: string): Promise<void>;
  /** Writes the notes' unsaved text and keeps their saves back until the returned call. */
  hold(keys: readonly string[]): Promise<() => void>;
  /** The note now lives under another path; its unsaved text and base go with it. */
  move(fromKey: string, to: NoteTab): void;
  /** The note is gone: its unsaved text goes too. */
  drop(key: string): void;
}

/** Until the saver connects, no note is open. */
export const noNotes: NotesPort = {
  openNotes: () => [],
  flush: () => Promise.resolve(),
  hold: () => Promise.resolve(() => {}),
  move: () => {},
  drop: () => {},
};

// ---- Tree functions --------------------------------------------------------------------

export type TreeSort = 'name' | 'modified';

/** By name the back end's order; by time the folders first, then the notes newest first. */
export function displayOrder(nodes: readonly TreeNode[], sort: TreeSort): TreeNode[] {
  if (sort === 'name') return [...nodes];
  const folders = nodes.filter((n) => n.kind === 'folder');
  const notes = nodes.filter((n) => n.kind === 'note').sort((a, b) => b.modifiedMs - a.modifiedMs);
  return [...folders, ...notes];
}

/** Every note of the tree, depth first. */
export function allNotes(nodes: readonly TreeNode[]): TreeNode[] {
  const out: TreeNode[] = [];
  const walk = (list: readonly TreeNode[]) => {
    for (const node of list) {
      if (node.kind === 'note') out.push(node);
      else walk(node.children ?? []);
    }
  };
  walk(nodes);
  return out;
}

function allFolders(nodes: readonly TreeNode[]): Set<string> {
  const out = new Set<string>();
  const walk = (list: readonly TreeNode[]) => {
    for (const node of list) {
      if (node.kind === 'folder') {
        out.add(node.rel);
        walk(node.children ?? []);
      }
    }
  };
  walk(nodes);
  return out;
}

/** The back end's order of names within a folder: lower-cased, then by code point (the
 *  byte order of UTF-8, which it compares in). */
function nameBefore(a: string, b: string): boolean {
  const codes = (name: string) => Array.from(name.toLowerCase(), (c) => c.codePointAt(0) ?? 0);
  const x = codes(a);
  const y = codes(b);
  for (let i = 0; i < Math.min(x.length, y.length); i++) {
    const cx = x[i] ?? 0;
    const cy = y[i] ?? 0;
    if (cx !== cy) return cx < cy;
  }
  return x.length < y.length;
}

/**
 * The tree with the note `rel`, just made, in its folder where the back end would list it:
 * after the folders, among the notes by name. Only the nodes on its path are new objects,
 * so a new note in a large vault costs one row, not a listing of every note. Null when its
 * folder is not in the tree (the tree is behind the disk and must be read again).
 */
export function withNewNote(tree: readonly TreeNode[], rel: string, modifiedMs: number): TreeNode[] | null {
  const node: TreeNode = { name: relName(rel), rel, kind: 'note', children: null, modifiedMs };
  const insert = (list: readonly TreeNode[]): TreeNode[] => {
    // A listing read since may hold it already.
    if (list.some((other) => other.rel === rel)) return [...list];
    let at = list.length;
    for (let i = 0; i < list.length; i++) {
      const other = list[i];
      if (other && other.kind === 'note' && nameBefore(node.name, other.name)) {
        at = i;
        break;
      }
    }
    return [...list.slice(0, at), node, ...list.slice(at)];
  };
  const parent = relParent(rel);
  if (parent === '') return insert(tree);
  const into = (list: readonly TreeNode[]): TreeNode[] | null => {
    for (let i = 0; i < list.length; i++) {
      const other = list[i];
      if (!other || other.kind !== 'folder' || !isUnder(parent, other.rel)) continue;
      const children = other.rel === parent ? insert(other.children ?? []) : into(other.children ?? []);
      if (children === null) return null;
      return [...list.slice(0, i), { ...other, children }, ...list.slice(i + 1)];
    }
    return null;
  };
  return into(tree);
}

export function recentFromTree(nodes: readonly TreeNode[]): string[] {
  return allNotes(nodes)
    .sort((a, b) => b.modifiedMs - a.modifiedMs)
    .slice(0, 8)
    .map((n) => n.rel);
}

/** The folder of the shown vault note, else the vault root. */
export function folderForNewNotes(view: View | null): string {
  return view?.type === 'note' && view.note.kind === 'vault' ? relParent(view.note.rel) : '';
}

/** Distinct `rel`s in sorted order, without those under another selected one. */
export function reduceSelection(rels: readonly string[]): string[] {
  const sorted = [...new Set(rels)].sort();
  return sorted.filter((rel) => !sorted.some((other) => other !== rel && isUnder(rel, other)));
}

export function mayMove(rel: string, folder: string): boolean {
  return relParent(rel) !== folder && !isUnder(folder, rel);
}

// ---- Daily notes -----------------------------------------------------------------------

const two = (n: number) => String(n).padStart(2, '0');

export function dailyNoteRel(date: Date): string {
  return `journal/${String(date.getFullYear())}-${two(date.getMonth() + 1)}-${two(date.getDate())}.md`;
}

export function isDailyNoteRel(rel: string): boolean {
  const found = /^journal\/(\d{4})-(\d{2})-(\d{2})\.md$/i.exec(rel);
  if (!found) return false;
  const [y, m, d] = [Number(found[1]), Number(found[2]), Number(found[3])];
  const date = new Date(y, m - 1, d);
  return date.getFullYear() === y && date.getMonth() === m - 1 && date.getDate() === d;
}

export const relativeDays = [
  { key: 'today', offset: 0, words: 'today now 今天 今日' },
  { key: 'tomorrow', offset: 1, words: 'tomorrow next 明天 明日' },
  { key: 'yesterday', offset: -1, words: 'yesterday previous 昨天 昨日' },
] as const;

// ---- The store -------------------------------------------------------------------------

export type VaultStatus = 'loading' | 'welcome' | 'ready';

export interface VaultState {
  status: VaultStatus;
  root: string;
  name: string;
  tree: TreeNode[];
  vaultVersion: number;
  treeSort: TreeSort;
  pinned: string[];
  recentNotes: string[];
  expanded: ReadonlySet<string>;
  view: View | null;
  theme: Theme;
  lightPalette: LightPalette;
  darkPalette: DarkPalette;
  outlineSound: boolean;
  cursorAnimation: boolean;
  imageUpload: ImageUpload;

  connectTabs: (port: TabsPort) => void;
  connectNotes: (port: NotesPort) => void;

  startup: () => Promise<void>;
  hydrateSettings: () => Promise<void>;
  chooseVault: () => Promise<void>;
  createVault: () => Promise<void>;
  adoptVaultSnapshot: (vault: OpenedVault) => void;
  chooseExternalNotes: () => Promise<void>;
  openExternalNotes: (notes: readonly ExternalNote[]) => void;

  refreshTree: () => Promise<void>;
  touchNote: (rel: string, modifiedMs: number, changed: boolean) => void;
  setView: (view: View | null, options?: { record?: boolean }) => void;
  pushRecent: (rel: string) => void;
  toggleExpanded: (rel: string) => void;
  expandTo: (rel: string) => void;
  setTreeSort: (sort: TreeSort) => void;

  createNote: (folder: string) => Promise<string | null>;
  createNoteAtRel: (rel: string) => Promise<string | null>;
  createNoteFromTemplate: (name: string) => Promise<string | null>;
  createFolder: (parent: string, name: string) => Promise<string | null>;
  openDailyNote: (date?: Date) => Promise<string | null>;
  renameEntry: (rel: string, name: string) => Promise<string | null>;
  renameExternalNote: (path: string, name: string) => Promise<ExternalNote | null>;
  moveEntry: (rel: string, folder: string) => Promise<void>;
  moveEntries: (rels: readonly string[], folder: string) => Promise<void>;
  deleteEntry: (rel: string) => Promise<void>;
  deleteEntries: (rels: readonly string[]) => Promise<void>;
  deleteExternalNote: (path: string) => Promise<void>;

  loadPinned: () => Promise<void>;
  togglePin: (rel: string) => Promise<void>;

  setTheme: (theme: Theme) => Promise<void>;
  setLightPalette: (palette: LightPalette) => Promise<void>;
  setDarkPalette: (palette: DarkPalette) => Promise<void>;
  setOutlineSound: (enabled: boolean) => Promise<void>;
  setCursorAnimation: (enabled: boolean) => Promise<void>;
  setImageUpload: (upload: ImageUpload) => Promise<void>;
  cycleTheme: () => Promise<void>;
  applyRemoteTheme: (theme: Theme) => void;
  applyRemotePalettes: (light: LightPalette | undefined, dark: DarkPalette | undefined) => void;
  applyRemoteOutlineSound: (enabled: boolean) => void;
  applyRemoteCursorAnimation: (enabled: boolean) => void;
  applyRemoteImageUpload: (upload: ImageUpload) => void;
}

export interface VaultStoreDeps {
  api: Api;
  trackUsage: (name: UsageEvent) => void;
  broadcast: (patch: SettingsPatch) => void;
  toaster: Toaster;
  text: (key: string, params?: Record<string, string | number>) => string;
  look: {
    applyTheme: (theme: Theme) => void;
    applyPalettes: (palettes: { light: LightPalette; dark: DarkPalette }) => void;
    /** Whether the dark look is on the document now. */
    darkShown: () => boolean;
    /** Calls `onChange` whenever the system's dark-mode preference changes. */
    watchSystemTheme: (onChange: () => void) => void;
  };
  now: () => Date;
}

const pinnedFile = 'pinned';

export function createVaultStore(deps: VaultStoreDeps) {
  const { api, toaster, text } = deps;
  let tabs: TabsPort = noTabs;
  let notes: NotesPort = noNotes;
  let watchingSystemTheme = false;

  const showError = (error: unknown) => {
    toaster.show('error', errorMessage(error));
  };

  return create<VaultState>()((set, get) => {
    // The look follows the system while the theme is "system"; one listener per page.
    const watchTheme = () => {
      if (watchingSystemTheme) return;
      watchingSystemTheme = true;
      deps.look.watchSystemTheme(() => {
        deps.look.applyTheme(get().theme);
      });
    };

    const applyLook = (v: { theme: Theme; lightPalette: LightPalette; darkPalette: DarkPalette }) => {
      deps.look.applyPalettes({ light: v.lightPalette, dark: v.darkPalette });
      deps.look.applyTheme(v.theme);
    };

    const vaultMembers = (v: OpenedVault) => ({
      root: v.root,
      name: v.name,
      tree: v.tree,
      theme: v.theme,
      lightPalette: v.lightPalette,
      darkPalette: v.darkPalette,
      outlineSound: v.outlineSound,
      cursorAnimation: v.cursorAnimation,
      imageUpload: v.imageUpload,
    });

    // Any change of the notes (the tree re-read, a note written, another vault) moves the
    // version on by one, so every view of derived data has one number to watch.
    const bump = () => get().vaultVersion + 1;

    const adopt = (v: OpenedVault) => {
      applyLook(v);
      set({
        status: 'ready',
        ...vaultMembers(v),
        // The clock, so that another vault's views never take its version for one they have
        // seen; never behind the last version, so two adoptions in one millisecond still differ.
        vaultVersion: Math.max(Date.now(), bump()),
        view: null,
        expanded: new Set(),
        recentNotes: recentFromTree(v.tree),
        treeSort: 'name',
      });
      tabs.clear();
    };

    /** Re-reads the tree after an operation; a failure keeps the tree shown. */
    const reread = async () => {
      try {
        const tree = await api.loadTree();
        set({ tree, vaultVersion: bump() });
      } catch {
        // The next focus or change on disk reads it again.
      }
    };

    /** A note just made and shown gets its one row in the tree, in a task after the one
     *  that shows it: re-reading a large vault's whole listing, or rendering the tree in
     *  the same task, would hold its title up for as long as that takes. */
    const addNewNoteRow = async (rel: string) => {
      await new Promise((resolve) => setTimeout(resolve, 0));
      const tree = withNewNote(get().tree, rel, Date.now());
      if (tree === null) await reread();
      else set({ tree, vaultVersion: bump() });
    };

    const show = (tab: Tab | null, record = true) => {
      get().setView(tab === null ? null : tabToView(tab), { record });
    };

    const writePins = async (pins: string[]) => {
      try {
        await api.writeAppData(pinnedFile, JSON.stringify(pins));
      } catch (error) {
        showError(error);
      }
    };

    /** Pins and recent notes after `from` became `to`; pins are written when changed. */
    const remapLists = (from: string, to: string) => {
      const { pinned, recentNotes } = get();
      const nextPins = remapRels(pinned, from, to);
      set({ pinned: nextPins, recentNotes: remapRels(recentNotes, from, to) });
      if (nextPins.join('\n') !== pinned.join('\n')) void writePins(nextPins);
    };

    /** A renamed or moved folder stays open, and so do the open folders inside it. */
    const remapExpanded = (from: string, to: string) => {
      const { expanded } = get();
      if (![...expanded].some((rel) => isUnder(rel, from))) return;
      set({ expanded: new Set(remapRels([...expanded], from, to)) });
    };

    const shownVaultRel = (): string | null => {
      const view = get().view;
      return view?.type === 'note' && view.note.kind === 'vault' ? view.note.rel : null;
    };

    /** After a rename or move: a shown note at or under `from` is shown at its new place,
     *  without a history entry. */
    const followShown = (from: string, to: string) => {
      const shown = shownVaultRel();
      if (shown !== null && isUnder(shown, from)) {
        set({ view: { type: 'note', note: { kind: 'vault', rel: remapRel(shown, from, to) } } });
      }
    };

    // ---- Open notes under a rename, move or delete
    // One rule for every operation: the open notes it touches are written before the back
    // end is asked, their timed saves wait while it works, and once it answers they follow
    // to their new paths (or are dropped when deleted), so nothing is written behind it.

    /** The saver's keys of the open vault notes at or under any of `rels`. */
    const openUnder = (rels: readonly string[]): string[] =>
      notes
        .openNotes()
        .filter((n) => n.kind === 'vault' && rels.some((rel) => isUnder(n.rel, rel)))
        .map(noteKey);

    /** Runs `change` with the notes of `keys` written first and their saves held until it
     *  ends; `change` tells the saver of each move or deletion as the back end answers. */
    const withNotesHeld = async <T>(keys: readonly string[], change: () => Promise<T>): Promise<T> => {
      const release = await notes.hold(keys);
      try {
        return await change();
      } finally {
        release();
      }
    };

    /** The open vault notes at or under `from` now live under `to`: the saver, the tabs and
     *  the shown view learn it at the same moment, so a note's view follows it (keeping its
     *  editor) before anything more is typed, and what is typed goes to the new path. */
    const notesMoved = (from: string, to: string) => {
      for (const n of notes.openNotes()) {
        if (n.kind === 'vault' && isUnder(n.rel, from)) notes.move(noteKey(n), { kind: 'vault', rel: remapRel(n.rel, from, to) });
      }
      tabs.remap(from, to);
      followShown(from, to);
    };

    /** The open vault notes at or under `rel` were deleted. */
    const notesDeleted = (rel: string) => {
      for (const key of openUnder([rel])) notes.drop(key);
    };

    const linksToast = (files: readonly string[]) => {
      const count = new Set(files).size;
      if (count === 0) return;
      toaster.show(
        'success',
        count === 1 ? text('toast.linksRewritten.one') : text('toast.linksRewritten.other', { count }),
      );
    };

    const createNoteAtRel = async (rel: string): Promise<string | null> => {
      const title = relName(rel);
      const parts = rel.split('/').slice(0, -1);
      try {
        const known = allFolders(get().tree);
        let parent = '';
        for (const part of parts) {
          const expected = parent === '' ? part : `${parent}/${part}`;
          if (!known.has(expected)) {
            const made = await api.createFolder(parent, part);
            // The back end chose another name: the note would land elsewhere.
            if (made !== expected) return null;
          }
          parent = expected;
        }
        const made = await api.createNote(parent, title);
        await reread();
        return made;
      } catch {
        return null;
      }
    };

    const settingChange = async (patch: SettingsPatch, save: () => Promise<null>) => {
      deps.broadcast(patch);
      try {
        await save();
      } catch (error) {
        showError(error);
      }
    };

    return {
      status: 'loading',
      root: '',
      name: '',
      tree: [],
      vaultVersion: 0,
      treeSort: 'name',
      pinned: [],
      recentNotes: [],
      expanded: new Set(),
      view: null,
      theme: 'system',
      lightPalette: 'default',
      darkPalette: 'default',
      outlineSound: true,
      cursorAnimation: true,
      imageUpload: { mode: 'local', command: '' },

      connectTabs: (port) => {
        tabs = port;
      },

      connectNotes: (port) => {
        notes = port;
      },

      startup: async () => {
        watchTheme();
        try {
          const vault = await api.startup();
          if (vault === null) {
            deps.look.applyTheme('system');
            set({ status: 'welcome' });
            return;
          }
          applyLook(vault);
          set({ status: 'ready', ...vaultMembers(vault), vaultVersion: bump(), recentNotes: recentFromTree(vault.tree) });
        } catch (error) {
          showError(error);
          set({ status: 'welcome' });
        }
      },

      hydrateSettings: async () => {
        watchTheme();
        try {
          const view = await api.settingsSnapshot();
          applyLook(view);
          set({
            theme: view.theme,
            lightPalette: view.lightPalette,
            darkPalette: view.darkPalette,
            outlineSound: view.outlineSound,
            cursorAnimation: view.cursorAnimation,
            imageUpload: view.imageUpload,
            root: view.vaultPath ?? '',
            name: view.vaultName ?? '',
            status: view.vaultPath ? 'ready' : 'welcome',
          });
        } catch {
          // The window stays as it is; the settings it shows are the stored ones.
        }
      },

      chooseVault: async () => {
        try {
          const vault = await api.chooseVault();
          if (vault === null) return;
          adopt(vault);
          deps.broadcast({ vault });
        } catch (error) {
          showError(error);
        }
      },

      createVault: async () => {
        try {
          const vault = await api.createVault();
          if (vault === null) return;
          adopt(vault);
          deps.broadcast({ vault });
        } catch (error) {
          showError(error);
        }
      },

      adoptVaultSnapshot: (vault) => {
        adopt(vault);
      },

      chooseExternalNotes: async () => {
        try {
          get().openExternalNotes(await api.chooseExternalNotes());
        } catch (error) {
          showError(error);
        }
      },

      openExternalNotes: (notes) => {
        const { status, root } = get();
        if (status !== 'ready') return;
        // A file inside this vault's notes folder opens as the vault note it is.
        const prefix = `${root.replace(/[/\\]$/, '')}/notes/`;
        for (const note of notes) {
          if (note.path.startsWith(prefix)) {
            const rel = note.path.slice(prefix.length);
            get().expandTo(rel);
            show({ kind: 'vault', rel });
          } else {
            show({ kind: 'external', path: note.path });
          }
        }
      },

      refreshTree: async () => {
        if (get().status !== 'ready') return;
        await reread();
      },

      touchNote: (rel, modifiedMs, changed) => {
        const { treeSort, tree } = get();
        const next: Partial<VaultState> = {};
        if (changed) next.vaultVersion = bump();
        if (treeSort === 'modified') {
          const touch = (list: TreeNode[]): TreeNode[] =>
            list.map((node) =>
              node.rel === rel && node.kind === 'note'
                ? { ...node, modifiedMs }
                : node.children
                  ? { ...node, children: touch(node.children) }
                  : node,
            );
          next.tree = touch(tree);
        }
        set(next);
      },

      setView: (view, options = {}) => {
        const before = get().view;
        // The note left stays open in its tab, but what was typed in it is written now
        // rather than half a second later.
        if (before?.type === 'note') {
          const left = noteKey(before.note);
          if (view?.type !== 'note' || noteKey(view.note) !== left) void notes.flush(left);
        }
        set({ view });
        if (view !== null && view.type !== 'note' && view.type !== before?.type) {
          deps.trackUsage(`view_${view.type}`);
        }
        tabs.followFocus(before === null ? null : viewToTab(before), view === null ? null : viewToTab(view), options.record ?? true);
        if (view === null) return;
        tabs.open(viewToTab(view));
        if (view.type === 'note' && view.note.kind === 'vault') {
          get().expandTo(view.note.rel);
          get().pushRecent(view.note.rel);
        }
      },

      pushRecent: (rel) => {
        set({ recentNotes: [rel, ...get().recentNotes.filter((r) => r !== rel)].slice(0, 8) });
      },

      toggleExpanded: (rel) => {
        const next = new Set(get().expanded);
        if (!next.delete(rel)) next.add(rel);
        set({ expanded: next });
      },

      expandTo: (rel) => {
        const { expanded } = get();
        const parts = rel.split('/').slice(0, -1);
        const above = parts.map((_, i) => parts.slice(0, i + 1).join('/'));
        if (above.every((folder) => expanded.has(folder))) return;
        set({ expanded: new Set([...expanded, ...above]) });
      },

      setTreeSort: (sort) => {
        set({ treeSort: sort });
      },

      createNote: async (folder) => {
        // Keys typed until the new title has the focus go into it, not into the note open now.
        holdKeysForNewTitle();
        try {
          const rel = await api.createNote(folder, text('common.untitled'));
          // The tab and its title first, rendered on their own; the row follows.
          const tab: NoteTab = { kind: 'vault', rel };
          show(tab);
          tabs.requestTitleFocus(tab);
          await addNewNoteRow(rel);
          return rel;
        } catch (error) {
          takeKeysForNewTitle();
          showError(error);
          return null;
        }
      },

      createNoteAtRel,

      createNoteFromTemplate: async (name) => {
        try {
          const template = await api.readTemplate(name);
          const rel = await api.createNote(folderForNewNotes(get().view), text('common.untitled'));
          if (template !== '') await api.writeNote(rel, template);
          const tab: NoteTab = { kind: 'vault', rel };
          show(tab);
          tabs.requestTitleFocus(tab);
          await addNewNoteRow(rel);
          return rel;
        } catch (error) {
          showError(error);
          return null;
        }
      },

      createFolder: async (parent, name) => {
        try {
          const rel = await api.createFolder(parent, name);
          await reread();
          get().expandTo(rel);
          const next = new Set(get().expanded);
          next.add(rel);
          set({ expanded: next });
          return rel;
        } catch (error) {
          showError(error);
          return null;
        }
      },

      openDailyNote: async (date = deps.now()) => {
        const wanted = dailyNoteRel(date);
        // On a case-sensitive disk "Journal/…" and "journal/…" are different files; the
        // note the tree has is the one to open, whatever its case.
        const existing = allNotes(get().tree).find((n) => n.rel.toLowerCase() === wanted.toLowerCase());
        let rel = existing?.rel ?? null;
        if (rel === null) {
          let template = '';
          try {
            template = await api.readTemplate('daily');
          } catch {
            // No daily template: the note starts empty.
          }
          rel = await createNoteAtRel(wanted);
          if (rel === null) return null;
          if (template !== '') {
            try {
              await api.writeNote(rel, template);
            } catch (error) {
              showError(error);
            }
          }
        }
        get().expandTo(rel);
        show({ kind: 'vault', rel });
        return rel;
      },

      renameEntry: (rel, name) =>
        withNotesHeld(openUnder([rel]), async () => {
          let result: MoveResult;
          try {
            result = await api.renameEntry(rel, name);
          } catch (error) {
            showError(error);
            return null;
          }
          notesMoved(rel, result.next);
          remapExpanded(rel, result.next);
          await reread();
          remapLists(rel, result.next);
          tabs.applyLinkRewrites(result.rewrites);
          linksToast(result.files);
          return result.next;
        }),

      renameExternalNote: (path, name) => {
        const old: NoteTab = { kind: 'external', path };
        return withNotesHeld([noteKey(old)], async () => {
          let next: ExternalNote;
          try {
            next = await api.renameExternalNote(path, name);
          } catch (error) {
            showError(error);
            return null;
          }
          const renamed: NoteTab = { kind: 'external', path: next.path };
          notes.move(noteKey(old), renamed);
          tabs.replace(old, renamed);
          const view = get().view;
          if (view?.type === 'note' && view.note.kind === 'external' && view.note.path === path) {
            set({ view: { type: 'note', note: renamed } });
          }
          return next;
        });
      },

      moveEntry: (rel, folder) => get().moveEntries([rel], folder),

      moveEntries: async (rels, folder) => {
        const movable = reduceSelection(rels).filter((rel) => mayMove(rel, folder));
        if (movable.length === 0) return;
        const moved: [string, string][] = [];
        const files: string[] = [];
        await withNotesHeld(openUnder(movable), async () => {
          for (const rel of movable) {
            try {
              const result = await api.moveEntry(rel, folder);
              notesMoved(rel, result.next);
              remapExpanded(rel, result.next);
              moved.push([rel, result.next]);
              tabs.applyLinkRewrites(result.rewrites);
              files.push(...result.files);
            } catch (error) {
              showError(error);
            }
          }
        });
        if (moved.length === 0) return;
        await reread();
        for (const [from, to] of moved) remapLists(from, to);
        const first = moved[0];
        if (first) get().expandTo(first[1]);
        linksToast(files);
        if (moved.length > 1) toaster.show('success', text('tree.movedMany', { count: moved.length }));
      },

      deleteEntry: (rel) => get().deleteEntries([rel]),

      deleteEntries: async (rels) => {
        const order = tabs.tabs();
        const shown = shownVaultRel();
        const deleted: string[] = [];
        const chosen = reduceSelection(rels);
        // The last text is written first, so the deleted note's history holds it.
        await withNotesHeld(openUnder(chosen), async () => {
          for (const rel of chosen) {
            try {
              await api.deleteEntry(rel);
              notesDeleted(rel);
              deleted.push(rel);
            } catch (error) {
              showError(error);
            }
          }
        });
        if (deleted.length === 0) return;
        await reread();
        const gone = (rel: string) => deleted.some((d) => isUnder(rel, d));
        const { pinned, recentNotes } = get();
        const nextPins = pinned.filter((rel) => !gone(rel));
        set({ pinned: nextPins, recentNotes: recentNotes.filter((rel) => !gone(rel)) });
        if (nextPins.length !== pinned.length) void writePins(nextPins);
        for (const rel of deleted) tabs.removeUnder(rel);

        if (shown !== null && gone(shown)) {
          const kept = (tab: Tab) => tab.kind !== 'vault' || !gone(tab.rel);
          const at = order.findIndex((tab) => tab.kind === 'vault' && tab.rel === shown);
          const after = order.slice(at + 1).find(kept);
          const remaining = order.filter(kept);
          show(after ?? remaining[remaining.length - 1] ?? null);
        }

        const only = deleted.length === 1 ? deleted[0] : undefined;
        if (only !== undefined) toaster.show('success', text('toast.movedToTrash'), { description: relName(only) });
        else toaster.show('success', text('tree.trashedMany', { count: deleted.length }));
      },

      deleteExternalNote: async (path) => {
        const key = noteKey({ kind: 'external', path });
        const done = await withNotesHeld([key], async () => {
          try {
            await api.deleteExternalNote(path);
            notes.drop(key);
            return true;
          } catch (error) {
            showError(error);
            return false;
          }
        });
        if (!done) return;
        const order = tabs.tabs();
        const tab: NoteTab = { kind: 'external', path };
        const at = order.findIndex((t) => t.kind === 'external' && t.path === path);
        const view = get().view;
        const wasShown = view?.type === 'note' && view.note.kind === 'external' && view.note.path === path;
        tabs.close(tab);
        if (wasShown) show(order[at + 1] ?? (at > 0 ? order[at - 1] : undefined) ?? null);
        toaster.show('success', text('toast.movedToTrash'), {
          description: path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1),
        });
      },

      loadPinned: async () => {
        try {
          const stored = await api.readAppData(pinnedFile);
          if (stored === null) {
            set({ pinned: [] });
            return;
          }
          const parsed: unknown = JSON.parse(stored);
          if (!Array.isArray(parsed)) return;
          const notes = new Set(allNotes(get().tree).map((n) => n.rel));
          set({ pinned: parsed.filter((v): v is string => typeof v === 'string' && notes.has(v)) });
        } catch {
          set({ pinned: [] });
        }
      },

      togglePin: async (rel) => {
        const { pinned } = get();
        const next = pinned.includes(rel) ? pinned.filter((r) => r !== rel) : [...pinned, rel];
        set({ pinned: next });
        await writePins(next);
      },

      setTheme: (theme) => {
        deps.look.applyTheme(theme);
        set({ theme });
        return settingChange({ theme }, () => api.setTheme(theme));
      },
      setLightPalette: (palette) => {
        deps.look.applyPalettes({ light: palette, dark: get().darkPalette });
        set({ lightPalette: palette });
        return settingChange({ lightPalette: palette }, () => api.setLightPalette(palette));
      },
      setDarkPalette: (palette) => {
        deps.look.applyPalettes({ light: get().lightPalette, dark: palette });
        set({ darkPalette: palette });
        return settingChange({ darkPalette: palette }, () => api.setDarkPalette(palette));
      },
      setOutlineSound: (enabled) => {
        set({ outlineSound: enabled });
        return settingChange({ outlineSound: enabled }, () => api.setOutlineSound(enabled));
      },
      setCursorAnimation: (enabled) => {
        set({ cursorAnimation: enabled });
        return settingChange({ cursorAnimation: enabled }, () => api.setCursorAnimation(enabled));
      },
      setImageUpload: (upload) => {
        set({ imageUpload: upload });
        return settingChange({ imageUpload: upload }, () => api.setImageUpload(upload));
      },
      cycleTheme: () => get().setTheme(deps.look.darkShown() ? 'light' : 'dark'),

      applyRemoteTheme: (theme) => {
        deps.look.applyTheme(theme);
        set({ theme });
      },
      applyRemotePalettes: (light, dark) => {
        const next = { light: light ?? get().lightPalette, dark: dark ?? get().darkPalette };
        deps.look.applyPalettes(next);
        set({ lightPalette: next.light, darkPalette: next.dark });
      },
      applyRemoteOutlineSound: (enabled) => {
        set({ outlineSound: enabled });
      },
      applyRemoteCursorAnimation: (enabled) => {
        set({ cursorAnimation: enabled });
      },
      applyRemoteImageUpload: (upload) => {
        set({ imageUpload: upload });
      },
    };
  });
}

const darkQuery = () =>
  typeof window === 'undefined' || typeof window.matchMedia !== 'function'
    ? null
    : window.matchMedia('(prefers-color-scheme: dark)');

export const useVaultStore = createVaultStore({
  api: pageApi,
  trackUsage: pageTrackUsage,
  broadcast: pageBroadcast,
  toaster: pageToaster,
  text: uiText,
  look: {
    applyTheme,
    applyPalettes,
    darkShown: () => typeof document !== 'undefined' && document.documentElement.classList.contains('dark'),
    watchSystemTheme: (onChange) => {
      darkQuery()?.addEventListener('change', onChange);
    },
  },
  now: () => new Date(),
});
