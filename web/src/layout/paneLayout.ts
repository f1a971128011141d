// What the pane area shows: for every open tab whether its view is visible, where it sits
// in a split, and whether it is the shown one; and the path line of a note's header.
import { tabKey, type NoteTab, type Split, type Tab, type View } from '../tabs/tabs';

export interface PaneSlot {
  key: string;
  tab: Tab;
  /** The tab of the shown view. */
  active: boolean;
  /** Drawn: the shown tab without a split, a pane's tab with one. */
  visible: boolean;
  /** Place in the split: index, left edge and width as fractions of the pane area. */
  pane: { index: number; left: number; width: number } | null;
}

/** Left edges of the panes: each pane starts where the sizes before it end. */
export function paneOffsets(sizes: readonly number[]): number[] {
  const lefts: number[] = [];
  let at = 0;
  for (const size of sizes) {
    lefts.push(at);
    at += size;
  }
  return lefts;
}

export function viewKey(view: View | null): string | null {
  if (!view) return null;
  return view.type === 'note' ? tabKey(view.note) : view.type;
}

/** One slot per open tab (every tab stays mounted), plus the shown tab when it is not
 *  among them yet. */
export function paneSlots(tabs: readonly Tab[], split: Split | null, view: View | null): PaneSlot[] {
  const shown = viewKey(view);
  const all = [...tabs];
  if (view && shown !== null && !all.some((t) => tabKey(t) === shown)) {
    all.push(view.type === 'note' ? view.note : { kind: view.type });
  }
  const usable = split !== null && split.panes.length >= 2 && split.sizes.length === split.panes.length;
  const lefts = usable ? paneOffsets(split.sizes) : [];
  return all.map((tab) => {
    const key = tabKey(tab);
    const index = usable ? split.panes.findIndex((p) => tabKey(p) === key) : -1;
    const pane = usable && index >= 0 ? { index, left: lefts[index] ?? 0, width: split.sizes[index] ?? 0 } : null;
    return { key, tab, active: key === shown, visible: usable ? pane !== null : key === shown, pane };
  });
}

/** Whether the split is drawn (at least two panes, one size each). */
export function isSplit(split: Split | null): split is Split {
  return split !== null && split.panes.length >= 2 && split.sizes.length === split.panes.length;
}

export interface PathLine {
  /** At most the last two folders, after "…" when there were more. */
  folders: string[];
  clipped: boolean;
  title: string;
}

function stripNoteExtension(name: string): string {
  return name.replace(/\.(md|markdown)$/i, '');
}

/** The header's path line: a vault note's folders, or "External" and an outside note's
 *  folder name (split at both separators), then the title. */
export function pathLine(tab: NoteTab, externalLabel: string): PathLine {
  let parts: string[];
  let file: string;
  if (tab.kind === 'vault') {
    const segments = tab.rel.split('/').filter((s) => s !== '');
    file = segments.pop() ?? tab.rel;
    parts = segments;
  } else {
    const segments = tab.path.split(/[\\/]/).filter((s) => s !== '');
    file = segments.pop() ?? tab.path;
    const folder = segments.at(-1);
    parts = folder === undefined ? [externalLabel] : [externalLabel, folder];
  }
  const clipped = parts.length > 2;
  return { folders: clipped ? parts.slice(-2) : parts, clipped, title: stripNoteExtension(file) };
}

/** The text "Copy path" copies: the note's full path on disk. */
export function notePath(tab: NoteTab, root: string): string {
  return tab.kind === 'vault' ? `${root}/notes/${tab.rel}` : tab.path;
}

/** The fractions after dragging the separator right of pane i by d (a fraction of the area):
 *  the pair keeps its sum s, the left pane stays within m and s − m, m being the smaller of
 *  the minimum fraction and s / 2. */
export function dragSeparator(sizes: readonly number[], i: number, d: number, minFraction: number): number[] {
  const left = sizes[i];
  const right = sizes[i + 1];
  if (left === undefined || right === undefined) return [...sizes];
  const sum = left + right;
  const m = Math.min(minFraction, sum / 2);
  const nextLeft = Math.min(sum - m, Math.max(m, left + d));
  const next = [...sizes];
  next[i] = nextLeft;
  next[i + 1] = sum - nextLeft;
  return next;
}
