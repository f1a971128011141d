// The saved session of a vault: the open tabs, the shown view, the tree sort and the
// panes, written to local storage a moment after each change and restored when the vault
// opens. Stored values are read defensively: whatever part does not parse is dropped and
// the rest comes back. Outside notes come back only when the back end authorises them
// again, and notes that were being opened when the last run died stay closed.

import { api } from '../api';
import { notifyWarning } from '../components/toast';
import { readStorage, removeStorage, writeStorage } from '../stores/storage';
import { allNotes, useVaultStore, type TreeSort } from '../stores/vaultStore';
import { uiText } from '../text';
import { crashRecovery } from './crashRecovery';
import {
  distinctTabs,
  emptyHistory,
  isNoteTab,
  maxHistory,
  maxPanes,
  noteTitle,
  pushHistory,
  sameTab,
  tabKey,
  tabToView,
  type History,
  type NoteTab,
  type Split,
  type Tab,
  type View,
} from './tabs';
import { useTabsStore } from './tabsStore';

export interface SavedSession {
  tabs: Tab[];
  view: View | null;
  treeSort: TreeSort;
  panes: { split: Split | null; solo: History };
}

export const sessionKey = (root: string) => `tamsel:session:${root}`;
export const legacySessionKey = (root: string) => `skeld:session:${root}`;
export const trayKey = (root: string) => `tamsel:tray:${root}`;

export const saveDelayMs = 250;
export const leftClosedToastMs = 10_000;

type Json = unknown;

function isRecord(value: Json): value is Record<string, Json> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function parseJson(text: string | null): Json {
  if (text === null) return undefined;
  try {
    return JSON.parse(text) as Json;
  } catch {
    return undefined;
  }
}

/** A stored tab: a text is a vault note's rel; records name their kind. */
export function parseTab(value: Json): Tab | null {
  if (typeof value === 'string') return { kind: 'vault', rel: value };
  if (!isRecord(value)) return null;
  switch (value.kind) {
    case 'vault':
      return typeof value.rel === 'string' ? { kind: 'vault', rel: value.rel } : null;
    case 'external':
      return typeof value.path === 'string' ? { kind: 'external', path: value.path } : null;
    case 'graph':
    case 'projects':
    case 'library':
      return { kind: value.kind };
    default:
      return null;
  }
}

/** A stored view as its tab; a note view names its note as `note` or `rel`. */
export function parseView(value: Json): Tab | null {
  if (!isRecord(value)) return null;
  switch (value.type) {
    case 'note': {
      const tab = parseTab(value.note ?? value.rel);
      return isNoteTab(tab) ? tab : null;
    }
    case 'graph':
    case 'projects':
    case 'library':
      return { kind: value.type };
    default:
      return null;
  }
}

/** The tray's notes to insert, by position; entries without a numeric index are dropped. */
export function parseTray(value: Json): { index: number; note: Tab }[] {
  if (!Array.isArray(value)) return [];
  const entries: { index: number; note: Tab }[] = [];
  for (const entry of value) {
    if (!isRecord(entry) || typeof entry.index !== 'number' || !Number.isFinite(entry.index)) continue;
    const note = parseTab(entry.note);
    if (note) entries.push({ index: entry.index, note });
  }
  return entries.sort((a, b) => a.index - b.index);
}

/**
 * A stored history with the entries `keep` refuses left out. The current entry is the
 * stored index (the last entry when it is not a whole number), clamped, then moved back to
 * the last kept entry at or before it.
 */
export function parseHistory(value: Json, keep: (tab: Tab) => boolean): History {
  if (!isRecord(value) || !Array.isArray(value.entries)) return emptyHistory();
  const raw: Json[] = value.entries.slice(-maxHistory);
  const dropped = value.entries.length - raw.length;
  const stored = typeof value.index === 'number' && Number.isInteger(value.index) ? value.index - dropped : raw.length - 1;
  const at = Math.min(Math.max(stored, 0), raw.length - 1);
  const entries: Tab[] = [];
  let index = -1;
  raw.forEach((item, i) => {
    const tab = parseTab(item);
    if (!tab || !keep(tab)) return;
    entries.push(tab);
    if (i <= at) index = entries.length - 1;
  });
  if (entries.length > 0 && index < 0) index = 0;
  return { entries, index };
}

// ---- Saving ----

export function currentSession(): SavedSession {
  const { tabs, split, solo } = useTabsStore.getState();
  const { view, treeSort } = useVaultStore.getState();
  return { tabs, view, treeSort, panes: { split, solo } };
}

/** While a vault's session is being restored its stored value must not be overwritten. */
let restoring: string | null = null;

export function saveSession(): void {
  const { status, root } = useVaultStore.getState();
  if (status !== 'ready' || !root || restoring === root) return;
  writeStorage(sessionKey(root), JSON.stringify(currentSession()));
}

/** Saves the session 250 ms after each change and at once before the page unloads. */
export function startSessionPersistence(): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  const cancel = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  const schedule = () => {
    cancel();
    timer = setTimeout(() => {
      timer = null;
      saveSession();
    }, saveDelayMs);
  };
  const stopTabs = useTabsStore.subscribe((now, before) => {
    if (now.tabs !== before.tabs || now.split !== before.split || now.solo !== before.solo) schedule();
  });
  const stopVault = useVaultStore.subscribe((now, before) => {
    if (now.view !== before.view || now.treeSort !== before.treeSort) schedule();
  });
  const unload = () => {
    cancel();
    saveSession();
  };
  if (typeof window !== 'undefined') window.addEventListener('beforeunload', unload);
  return () => {
    cancel();
    stopTabs();
    stopVault();
    if (typeof window !== 'undefined') window.removeEventListener('beforeunload', unload);
  };
}

// ---- Restoring ----

function readSavedSession(root: string): Json {
  const saved = parseJson(readStorage(sessionKey(root)));
  if (isRecord(saved)) return saved;
  const legacyText = readStorage(legacySessionKey(root));
  const legacy = parseJson(legacyText);
  if (!isRecord(legacy) || legacyText === null) return undefined;
  writeStorage(sessionKey(root), legacyText);
  return legacy;
}

function restorePanes(
  saved: Json,
  keep: (tab: Tab) => boolean,
): { split: Split | null; solo: History } {
  const panes = isRecord(saved) ? saved : {};
  const solo = parseHistory(panes.solo, keep);
  const split = isRecord(panes.split) ? panes.split : {};
  const savedPanes: Json[] = Array.isArray(split.panes) ? split.panes : [];
  const savedSizes: Json[] = Array.isArray(split.sizes) ? split.sizes : [];
  const savedHistories: Json[] = Array.isArray(split.histories) ? split.histories : [];

  const kept: { tab: NoteTab; size: number; history: History }[] = [];
  savedPanes.forEach((value, i) => {
    const tab = parseTab(value);
    if (!isNoteTab(tab) || !keep(tab) || kept.some((pane) => sameTab(pane.tab, tab))) return;
    const size = savedSizes[i];
    let history = parseHistory(savedHistories[i], keep);
    const current = history.entries[history.index];
    if (!sameTab(current, tab)) history = pushHistory(history, tab);
    kept.push({ tab, size: typeof size === 'number' && size > 0 && Number.isFinite(size) ? size : 1, history });
  });
  const panesKept = kept.slice(0, maxPanes);
  if (panesKept.length < 2) return { split: null, solo: panesKept[0]?.history ?? solo };
  const total = panesKept.reduce((sum, pane) => sum + pane.size, 0);
  return {
    split: {
      panes: panesKept.map((pane) => pane.tab),
      sizes: panesKept.map((pane) => pane.size / total),
      histories: panesKept.map((pane) => pane.history),
    },
    solo: emptyHistory(),
  };
}

function leftClosedWarning(closed: NoteTab[]): void {
  if (closed.length === 0) return;
  const [only] = closed;
  const title =
    closed.length === 1 && only
      ? uiText('session.leftClosed', { title: noteTitle(only) })
      : uiText('session.leftClosedMany', { count: closed.length });
  notifyWarning(title, { description: uiText('session.leftClosedHint'), duration: leftClosedToastMs });
}

/** Restores the saved session of the vault at `root`; run once per opening of a vault. */
export async function restoreSession(root: string): Promise<void> {
  restoring = root;
  try {
    await restore(root);
  } finally {
    if (restoring === root) restoring = null;
  }
}

async function restore(root: string): Promise<void> {
  // Both stored values are read before the first wait, so no save of the fresh page can
  // come between.
  const trayText = readStorage(trayKey(root));
  removeStorage(trayKey(root));
  const tray = parseTray(parseJson(trayText));
  const saved = readSavedSession(root);

  const crashed = await crashRecovery.takeCrashed(root);
  if (saved === undefined && tray.length === 0) return;
  const session = isRecord(saved) ? saved : {};

  const tabs = distinctTabs((Array.isArray(session.tabs) ? session.tabs : []).map(parseTab).filter((tab) => tab !== null));
  for (const { index, note } of tray) {
    if (tabs.some((tab) => sameTab(tab, note))) continue;
    tabs.splice(Math.max(0, Math.min(index, tabs.length)), 0, note);
  }
  const savedView = parseView(session.view);

  // Only the back end's answer admits an outside file: a path named by local storage
  // alone is never opened.
  const outside = [
    ...new Set([...tabs, ...(savedView ? [savedView] : [])].flatMap((tab) => (tab.kind === 'external' ? [tab.path] : []))),
  ];
  let authorised = new Set<string>();
  if (outside.length > 0) {
    try {
      const answer = await api.authorizeExternalNotes(outside);
      authorised = new Set(answer.map((note) => note.path));
    } catch {
      authorised = new Set();
    }
  }

  const vault = useVaultStore.getState();
  if (vault.root !== root) return;
  const notes = new Set(allNotes(vault.tree).map((node) => node.rel));
  const leftClosed = new Map<string, NoteTab>();
  const keep = (tab: Tab): boolean => {
    if (!isNoteTab(tab)) return true;
    if (crashed.has(tabKey(tab))) {
      leftClosed.set(tabKey(tab), tab);
      return false;
    }
    return tab.kind === 'vault' ? notes.has(tab.rel) : authorised.has(tab.path);
  };

  const keptTabs = tabs.filter(keep);
  const panes = restorePanes(session.panes, keep);
  for (const pane of panes.split?.panes ?? []) {
    if (!keptTabs.some((tab) => sameTab(tab, pane))) keptTabs.push(pane);
  }
  // A restored strip is a new one: every view is mounted under its tab's key.
  useTabsStore.setState({ tabs: keptTabs, mounts: {}, split: panes.split, solo: panes.solo });

  let show: Tab | null;
  if (panes.split) {
    show = panes.split.panes.find((pane) => sameTab(pane, savedView)) ?? panes.split.panes[0] ?? null;
  } else if (savedView && !isNoteTab(savedView)) {
    show = savedView;
  } else if (savedView && keep(savedView)) {
    show = savedView;
  } else {
    show = keptTabs[0] ?? null;
  }
  // Showing a vault note also opens its folders in the tree.
  if (show) vault.setView(tabToView(show));

  if (session.treeSort === 'name' || session.treeSort === 'modified') vault.setTreeSort(session.treeSort);
  leftClosedWarning([...leftClosed.values()]);
}
