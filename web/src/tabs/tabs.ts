// The model of the main window's tabs and panes as pure functions over plain records:
// tabs and their keys, views, back/forward histories, and the panes state of a split of
// two to four side-by-side note panes. Nothing here keeps state; the tabs store applies
// these functions and the window-level actions decide what is shown.

export type NoteTab = { kind: 'vault'; rel: string } | { kind: 'external'; path: string };
export type ViewTab = { kind: 'graph' } | { kind: 'projects' } | { kind: 'library' };
export type Tab = NoteTab | ViewTab;

/** The vault store's shown view: the same information as a tab, in another form. */
export type View = { type: 'note'; note: NoteTab } | { type: 'graph' } | { type: 'projects' } | { type: 'library' };

export interface History {
  entries: Tab[];
  /** Position of the current entry; -1 when empty. */
  index: number;
}

export interface Split {
  panes: NoteTab[];
  /** Fractions of the pane area, one per pane, summing to 1. */
  sizes: number[];
  histories: History[];
}

export interface PanesState {
  split: Split | null;
  /** The history without a split; empty while split. */
  solo: History;
}

export const maxHistory = 50;
export const maxPanes = 4;
/** A pane needs 280 px plus 80 px of room. */
export const paneRoom = 360;
export const minPaneWidth = 280;

export function tabKey(tab: Tab): string {
  switch (tab.kind) {
    case 'vault':
      return `vault:${tab.rel}`;
    case 'external':
      return `external:${tab.path}`;
    default:
      return tab.kind;
  }
}

export function sameTab(a: Tab | null | undefined, b: Tab | null | undefined): boolean {
  return !!a && !!b && tabKey(a) === tabKey(b);
}

export function isNoteTab(tab: Tab | null | undefined): tab is NoteTab {
  return !!tab && (tab.kind === 'vault' || tab.kind === 'external');
}

export function viewToTab(view: View): Tab {
  return view.type === 'note' ? view.note : { kind: view.type };
}

export function tabToView(tab: Tab): View {
  return isNoteTab(tab) ? { type: 'note', note: tab } : { type: tab.kind };
}

/** The title of a note tab: its file name without the Markdown extension. */
export function noteTitle(tab: NoteTab): string {
  if (tab.kind === 'vault') {
    const name = tab.rel.slice(tab.rel.lastIndexOf('/') + 1);
    return name.replace(/\.(md|markdown)$/i, '');
  }
  const name = tab.path.slice(Math.max(tab.path.lastIndexOf('/'), tab.path.lastIndexOf('\\')) + 1);
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

export function fullPath(tab: NoteTab, root: string): string {
  return tab.kind === 'vault' ? `${root}/notes/${tab.rel}` : tab.path;
}

/** The folder a note's relative links start from: the vault root, or the outside file's folder. */
export function tabFolder(tab: NoteTab, root: string): string {
  if (tab.kind === 'vault') return root;
  const cut = Math.max(tab.path.lastIndexOf('/'), tab.path.lastIndexOf('\\'));
  return cut <= 0 ? '' : tab.path.slice(0, cut);
}

/** `a` is under `b` when they are equal or `a` lies inside the folder `b`. */
export function isUnder(a: string, b: string): boolean {
  return a === b || a.startsWith(`${b}/`);
}

export function remapRel(rel: string, from: string, to: string): string {
  if (rel === from) return to;
  return rel.startsWith(`${from}/`) ? to + rel.slice(from.length) : rel;
}

/** Remaps a list of rels after a move; duplicates that result are dropped, the first kept. */
export function remapRels(rels: readonly string[], from: string, to: string): string[] {
  return [...new Set(rels.map((rel) => remapRel(rel, from, to)))];
}

function remapTab<T extends Tab>(tab: T, from: string, to: string): T {
  return tab.kind === 'vault' && isUnder(tab.rel, from) ? { ...tab, rel: remapRel(tab.rel, from, to) } : tab;
}

function isVaultUnder(tab: Tab, rel: string): boolean {
  return tab.kind === 'vault' && isUnder(tab.rel, rel);
}

/** Tabs without repeats of the same key, the first kept. */
export function distinctTabs<T extends Tab>(tabs: readonly T[]): T[] {
  const seen = new Set<string>();
  return tabs.filter((tab) => {
    const key = tabKey(tab);
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}

// ---- Histories ----

export function emptyHistory(): History {
  return { entries: [], index: -1 };
}

export function historyOf(tab: Tab): History {
  return { entries: [tab], index: 0 };
}

export function currentEntry(history: History): Tab | null {
  return history.entries[history.index] ?? null;
}

export function pushHistory(history: History, tab: Tab): History {
  if (sameTab(currentEntry(history), tab)) return history;
  const entries = [...history.entries.slice(0, history.index + 1), tab].slice(-maxHistory);
  return { entries, index: entries.length - 1 };
}

export type Direction = 'back' | 'forward';

/** The nearest earlier or later entry not skipped becomes current; none leaves the history as it is. */
export function stepHistory(history: History, direction: Direction, skip: (tab: Tab) => boolean = () => false): History {
  const delta = direction === 'back' ? -1 : 1;
  for (let i = history.index + delta; i >= 0 && i < history.entries.length; i += delta) {
    const entry = history.entries[i];
    if (entry && !skip(entry)) return { entries: history.entries, index: i };
  }
  return history;
}

/** Drops the vault entries under `rel` and the repeats this leaves side by side. */
export function removeUnderFromHistory(history: History, rel: string): History {
  const kept: { tab: Tab; at: number }[] = [];
  history.entries.forEach((tab, at) => {
    if (isVaultUnder(tab, rel)) return;
    if (sameTab(kept[kept.length - 1]?.tab, tab)) return;
    kept.push({ tab, at });
  });
  if (kept.length === 0) return emptyHistory();
  let index = 0;
  kept.forEach((entry, i) => {
    if (entry.at <= history.index) index = i;
  });
  return { entries: kept.map((entry) => entry.tab), index };
}

export function remapHistory(history: History, from: string, to: string): History {
  return { entries: history.entries.map((tab) => remapTab(tab, from, to)), index: history.index };
}

function replaceInHistory(history: History, old: Tab, next: Tab): History {
  return { entries: history.entries.map((tab) => (sameTab(tab, old) ? next : tab)), index: history.index };
}

// ---- Panes ----

export function emptyPanes(): PanesState {
  return { split: null, solo: emptyHistory() };
}

/** How many panes the window's inner width leaves room for: 2 to 4. */
export function panesAllowed(windowWidth: number): number {
  const fit = Math.floor(windowWidth / paneRoom);
  return Math.min(maxPanes, Math.max(2, Number.isFinite(fit) ? fit : 2));
}

export function paneIndex(split: Split | null, tab: Tab | null | undefined): number {
  if (!split || !tab) return -1;
  return split.panes.findIndex((pane) => sameTab(pane, tab));
}

function equalSizes(count: number): number[] {
  return Array.from({ length: count }, () => 1 / count);
}

/** The history of the pane or the solo history that belongs to the shown tab. */
export function historyFor(state: PanesState, tab: Tab | null | undefined): History | null {
  if (!state.split) return state.solo;
  const at = paneIndex(state.split, tab);
  return at < 0 ? null : (state.split.histories[at] ?? null);
}

export interface AsideResult {
  state: PanesState;
  changed: boolean;
  /** True when this opening made the split. */
  splitOpened: boolean;
}

/** Opens `tab` in a pane beside the one showing `current`. */
export function openAside(state: PanesState, current: Tab | null, tab: Tab, windowWidth: number): AsideResult {
  const unchanged = { state, changed: false, splitOpened: false };
  if (!isNoteTab(current) || !isNoteTab(tab) || sameTab(current, tab)) return unchanged;
  const split = state.split;
  const at = paneIndex(split, current);
  if (!split || at < 0) {
    return {
      state: {
        split: {
          panes: [current, tab],
          sizes: [0.5, 0.5],
          histories: [pushHistory(state.solo, current), historyOf(tab)],
        },
        solo: emptyHistory(),
      },
      changed: true,
      splitOpened: !split,
    };
  }
  if (paneIndex(split, tab) >= 0) return unchanged;
  if (split.panes.length >= panesAllowed(windowWidth)) {
    const target = at + 1 < split.panes.length ? at + 1 : at - 1;
    const panes = split.panes.map((pane, i) => (i === target ? tab : pane));
    const histories = split.histories.map((history, i) => (i === target ? historyOf(tab) : history));
    return { state: { ...state, split: { ...split, panes, histories } }, changed: true, splitOpened: false };
  }
  const panes = [...split.panes.slice(0, at + 1), tab, ...split.panes.slice(at + 1)];
  const histories = [...split.histories.slice(0, at + 1), historyOf(tab), ...split.histories.slice(at + 1)];
  return {
    state: { ...state, split: { panes, histories, sizes: equalSizes(panes.length) } },
    changed: true,
    splitOpened: false,
  };
}

/** Brings the panes in line with a change of the shown view from `from` to `to`. */
export function followFocus(state: PanesState, from: Tab | null, to: Tab | null, record: boolean): PanesState {
  const split = state.split;
  if (!split) {
    return record && to ? { ...state, solo: pushHistory(state.solo, to) } : state;
  }
  const fromAt = paneIndex(split, from);
  if (!isNoteTab(to)) {
    const base = split.histories[fromAt] ?? emptyHistory();
    return { split: null, solo: record && to ? pushHistory(base, to) : base };
  }
  if (paneIndex(split, to) >= 0) return state;
  if (fromAt < 0) return { split: null, solo: historyOf(to) };
  const panes = split.panes.map((pane, i) => (i === fromAt ? to : pane));
  const histories = split.histories.map((history, i) =>
    i === fromAt && record ? pushHistory(history, to) : history,
  );
  return { ...state, split: { ...split, panes, histories } };
}

/** The split without the panes at `drop`; fewer than two left ends it with the remaining history. */
function withoutPanes(state: PanesState, drop: (pane: NoteTab, i: number) => boolean): PanesState {
  const split = state.split;
  if (!split) return state;
  const keep = split.panes.map((pane, i) => !drop(pane, i));
  if (keep.every(Boolean)) return state;
  const panes = split.panes.filter((_, i) => keep[i]);
  const histories = split.histories.filter((_, i) => keep[i]);
  if (panes.length < 2) return { split: null, solo: histories[0] ?? emptyHistory() };
  return { split: { panes, histories, sizes: equalSizes(panes.length) }, solo: emptyHistory() };
}

export function closePane(state: PanesState, tab: Tab): PanesState {
  const at = paneIndex(state.split, tab);
  return at < 0 ? state : withoutPanes(state, (_, i) => i === at);
}

export function closeSplit(state: PanesState, tab: Tab | null): PanesState {
  const split = state.split;
  if (!split) return state;
  const at = paneIndex(split, tab);
  return { split: null, solo: split.histories[Math.max(at, 0)] ?? emptyHistory() };
}

/** Removes the panes of closed tabs. */
export function closeTabsInPanes(state: PanesState, tabs: readonly Tab[]): PanesState {
  const keys = new Set(tabs.map(tabKey));
  return withoutPanes(state, (pane) => keys.has(tabKey(pane)));
}

/** Swaps the tab's pane, with its history, with the next pane (the previous one for the last). */
export function swapPane(state: PanesState, tab: Tab): PanesState {
  const split = state.split;
  const at = paneIndex(split, tab);
  if (!split || at < 0) return state;
  const other = at + 1 < split.panes.length ? at + 1 : at - 1;
  const swap = <T>(list: T[]): T[] => list.map((item, i) => (i === at ? list[other] : i === other ? list[at] : item) as T);
  return { ...state, split: { ...split, panes: swap(split.panes), histories: swap(split.histories) } };
}

/** The pane that shows in place of the closed pane at `at`: the one before it, or the second. */
export function neighbourPane(split: Split, at: number): NoteTab | null {
  return (at > 0 ? split.panes[at - 1] : split.panes[1]) ?? null;
}

/**
 * Dragging the divider between pane `i` and `i + 1` by the fraction `d`: the two keep their
 * sum and neither gets smaller than `minFraction` (or half of the sum, when that is smaller).
 */
export function resizeSizes(sizes: readonly number[], i: number, d: number, minFraction: number): number[] {
  const left = sizes[i];
  const right = sizes[i + 1];
  if (left === undefined || right === undefined) return [...sizes];
  const sum = left + right;
  const m = Math.min(minFraction, sum / 2);
  const next = Math.min(sum - m, Math.max(m, left + d));
  return sizes.map((size, j) => (j === i ? next : j === i + 1 ? sum - next : size));
}

export function setSplitSizes(state: PanesState, sizes: readonly number[]): PanesState {
  if (!state.split || sizes.length !== state.split.panes.length) return state;
  return { ...state, split: { ...state.split, sizes: [...sizes] } };
}

/** Where back or forward leads from the shown tab, skipping notes that another pane shows. */
export function stepPanes(
  state: PanesState,
  direction: Direction,
  shown: Tab | null,
): { state: PanesState; tab: Tab } | null {
  const split = state.split;
  const at = split ? paneIndex(split, shown) : -1;
  const history = split ? split.histories[at] : state.solo;
  if (!history) return null;
  const others = new Set(split ? split.panes.filter((_, i) => i !== at).map(tabKey) : []);
  const next = stepHistory(history, direction, (tab) => others.has(tabKey(tab)));
  const tab = currentEntry(next);
  if (next.index === history.index || !tab) return null;
  if (!split) return { state: { ...state, solo: next }, tab };
  return {
    state: { ...state, split: { ...split, histories: split.histories.map((h, i) => (i === at ? next : h)) } },
    tab,
  };
}

export function canStep(state: PanesState, direction: Direction, shown: Tab | null): boolean {
  return stepPanes(state, direction, shown) !== null;
}

export function remapPanes(state: PanesState, from: string, to: string): PanesState {
  const split = state.split;
  return {
    split: split && {
      ...split,
      panes: split.panes.map((pane) => remapTab(pane, from, to)),
      histories: split.histories.map((history) => remapHistory(history, from, to)),
    },
    solo: remapHistory(state.solo, from, to),
  };
}

export function removeUnderFromPanes(state: PanesState, rel: string): PanesState {
  const split = state.split;
  const cleaned: PanesState = {
    split: split && { ...split, histories: split.histories.map((history) => removeUnderFromHistory(history, rel)) },
    solo: removeUnderFromHistory(state.solo, rel),
  };
  return withoutPanes(cleaned, (pane) => isVaultUnder(pane, rel));
}

/** Puts a renamed outside note's tab in place of the old one, in the panes and their histories. */
export function replaceInPanes(state: PanesState, old: Tab, next: NoteTab): PanesState {
  const split = state.split;
  return {
    split: split && {
      ...split,
      panes: split.panes.map((pane) => (sameTab(pane, old) ? next : pane)),
      histories: split.histories.map((history) => replaceInHistory(history, old, next)),
    },
    solo: replaceInHistory(state.solo, old, next),
  };
}

// ---- Strip ----

export function remapTabs(tabs: readonly Tab[], from: string, to: string): Tab[] {
  return distinctTabs(tabs.map((tab) => remapTab(tab, from, to)));
}

export function removeUnderFromTabs(tabs: readonly Tab[], rel: string): Tab[] {
  return tabs.filter((tab) => !isVaultUnder(tab, rel));
}

/**
 * What to show after closing the shown tab: the neighbouring pane, the next tab in the
 * strip, the previous one, or nothing.
 */
export function tabAfterClose(tabs: readonly Tab[], split: Split | null, closing: Tab): Tab | null {
  const pane = paneIndex(split, closing);
  if (split && pane >= 0) {
    const neighbour = neighbourPane(split, pane);
    if (neighbour) return neighbour;
  }
  const at = tabs.findIndex((tab) => sameTab(tab, closing));
  if (at < 0) return null;
  return tabs[at + 1] ?? tabs[at - 1] ?? null;
}
