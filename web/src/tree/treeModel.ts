// The note tree as the sidebar draws it: the tree flattened into the rows that are visible
// (open folders only, in display order), and the pure rules over those rows — selection by
// click, Shift-click and Ctrl-click, the keyboard moves, and the drag-and-drop targets.
// The component keeps the state; these functions say how it changes.
import type { TreeNode } from '../api';
import { relParent } from '../components/names';
import { displayOrder, reduceSelection, type TreeSort } from '../stores/vaultStore';
import { isUnder } from '../tabs/tabs';

export type Row =
  | { type: 'entry'; node: TreeNode; depth: number; parent: string | null }
  /** The placeholder line of an expanded folder without children. */
  | { type: 'empty'; folder: string; depth: number };

/** The rows on screen: every entry whose folders are all expanded, depth first. */
export function visibleRows(tree: readonly TreeNode[], sort: TreeSort, expanded: ReadonlySet<string>): Row[] {
  const rows: Row[] = [];
  const walk = (nodes: readonly TreeNode[], depth: number, parent: string | null) => {
    for (const node of displayOrder(nodes, sort)) {
      rows.push({ type: 'entry', node, depth, parent });
      if (node.kind !== 'folder' || !expanded.has(node.rel)) continue;
      const children = node.children ?? [];
      if (children.length === 0) rows.push({ type: 'empty', folder: node.rel, depth: depth + 1 });
      else walk(children, depth + 1, node.rel);
    }
  };
  walk(tree, 0, null);
  return rows;
}

/** The rels of the visible entries in screen order. */
export function visibleRels(rows: readonly Row[]): string[] {
  return rows.flatMap((row) => (row.type === 'entry' ? [row.node.rel] : []));
}

/** Every rel of the tree, notes and folders. */
export function allRels(tree: readonly TreeNode[]): Set<string> {
  const out = new Set<string>();
  const walk = (nodes: readonly TreeNode[]) => {
    for (const node of nodes) {
      out.add(node.rel);
      if (node.children) walk(node.children);
    }
  };
  walk(tree);
  return out;
}

// ---- Selection -------------------------------------------------------------------------

export interface Selection {
  selected: ReadonlySet<string>;
  /** The rel clicked last; the start of a Shift-click range. */
  anchor: string | null;
}

export const emptySelection: Selection = { selected: new Set(), anchor: null };

export interface PickContext {
  /** Visible rels in screen order. */
  visible: readonly string[];
  /** The shown vault note, if any. */
  shown: string | null;
}

export interface PickResult extends Selection {
  /** A plain click goes on to open the folder or show the note. */
  activate: boolean;
}

function toggleInto(selection: Selection, rel: string, ctx: PickContext): PickResult {
  let start: Set<string>;
  if (selection.selected.size > 0) start = new Set(selection.selected);
  else start = new Set(ctx.shown !== null && ctx.shown !== rel ? [ctx.shown] : []);
  if (!start.delete(rel)) start.add(rel);
  return { selected: start, anchor: rel, activate: false };
}

/** The rels from `a` to `b` inclusive in screen order, or null when either is not visible. */
export function rangeBetween(visible: readonly string[], a: string, b: string): string[] | null {
  const from = visible.indexOf(a);
  const to = visible.indexOf(b);
  if (from < 0 || to < 0) return null;
  return visible.slice(Math.min(from, to), Math.max(from, to) + 1);
}

/** A click on `rel`: plain, Shift (range) or Ctrl/Cmd (toggle). */
export function pick(selection: Selection, rel: string, mods: { toggle: boolean; range: boolean }, ctx: PickContext): PickResult {
  if (mods.range) {
    const start = selection.anchor ?? ctx.shown ?? rel;
    const range = rangeBetween(ctx.visible, start, rel);
    if (range === null) return toggleInto(selection, rel, ctx);
    // The anchor stays where it was, so further Shift-clicks extend from the same place.
    return { selected: new Set(range), anchor: selection.anchor ?? start, activate: false };
  }
  if (mods.toggle) return toggleInto(selection, rel, ctx);
  return { selected: new Set(), anchor: rel, activate: true };
}

/** After the tree changed: the selected rels that are gone are dropped. */
export function pruneSelection(selection: Selection, present: ReadonlySet<string>): Selection {
  const kept = [...selection.selected].filter((rel) => present.has(rel));
  if (kept.length === selection.selected.size) return selection;
  return { selected: new Set(kept), anchor: selection.anchor };
}

/** The item that may take the Tab key: the current one while it exists, else the shown
 *  note when visible, else the first top-level item. */
export function settleFocus(current: string | null, visible: readonly string[], shown: string | null): string | null {
  if (current !== null && visible.includes(current)) return current;
  if (shown !== null && visible.includes(shown)) return shown;
  return visible[0] ?? null;
}

// ---- Keys ------------------------------------------------------------------------------

export type KeyMove =
  | { type: 'focus'; rel: string }
  | { type: 'expand'; rel: string }
  | { type: 'collapse'; rel: string }
  /** Shift+arrow: the selection becomes `selected` and the focus moves to `rel`. */
  | { type: 'extend'; rel: string; selection: Selection }
  | { type: 'none' };

/** What an arrow, Home or End key does on the focused row `at`. */
export function keyMove(
  key: string,
  shift: boolean,
  rows: readonly Row[],
  at: string,
  expanded: ReadonlySet<string>,
  selection: Selection,
): KeyMove {
  const visible = visibleRels(rows);
  const index = visible.indexOf(at);
  if (index < 0) return { type: 'none' };
  const row = rows.find((r): r is Extract<Row, { type: 'entry' }> => r.type === 'entry' && r.node.rel === at);
  if (!row) return { type: 'none' };

  if (key === 'ArrowDown' || key === 'ArrowUp') {
    const next = visible[key === 'ArrowDown' ? index + 1 : index - 1];
    if (next === undefined) return { type: 'none' };
    if (!shift) return { type: 'focus', rel: next };
    const base = selection.selected.size === 0 ? { selected: new Set([at]), anchor: at } : selection;
    const anchor = base.anchor !== null && visible.includes(base.anchor) ? base.anchor : at;
    const range = rangeBetween(visible, anchor, next) ?? [next];
    return { type: 'extend', rel: next, selection: { selected: new Set(range), anchor } };
  }
  if (key === 'Home' || key === 'End') {
    const target = key === 'Home' ? visible[0] : visible[visible.length - 1];
    return target === undefined ? { type: 'none' } : { type: 'focus', rel: target };
  }
  const folder = row.node.kind === 'folder';
  const open = folder && expanded.has(at);
  if (key === 'ArrowRight') {
    if (folder && !open) return { type: 'expand', rel: at };
    if (open) {
      const child = rows[rows.indexOf(row) + 1];
      return child?.type === 'entry' && child.parent === at ? { type: 'focus', rel: child.node.rel } : { type: 'none' };
    }
    return { type: 'none' };
  }
  if (key === 'ArrowLeft') {
    if (open) return { type: 'collapse', rel: at };
    return row.parent === null ? { type: 'none' } : { type: 'focus', rel: row.parent };
  }
  return { type: 'none' };
}

// ---- Drag and drop ---------------------------------------------------------------------

/** The id of the drop target that stands for the notes root (the tree's background). */
export const notesRootTarget = 'tamsel:notes-root';

/** What is dragged: the reduced selection when the dragged item is part of it, else the item. */
export function draggedEntries(rel: string, selected: ReadonlySet<string>): string[] {
  return selected.has(rel) ? reduceSelection([...selected]) : [rel];
}

/** The folder a drop on this item goes into: the folder itself, or a note's parent. */
export function targetFolder(node: Pick<TreeNode, 'rel' | 'kind'>): string {
  return node.kind === 'folder' ? node.rel : relParent(node.rel);
}

/** A target is disabled when its folder is a dragged entry or lies inside one. */
export function targetDisabled(folder: string, dragged: readonly string[]): boolean {
  return folder !== '' && dragged.some((rel) => isUnder(folder, rel));
}

/** The background (notes root) only takes a drop while some dragged entry is not at the top. */
export function rootTargetEnabled(dragged: readonly string[]): boolean {
  return dragged.some((rel) => relParent(rel) !== '');
}

/** Of the targets under the pointer, an item is preferred over the background. */
export function preferItem<T extends { id: string | number }>(hits: readonly T[]): T[] {
  const items = hits.filter((hit) => hit.id !== notesRootTarget);
  return items.length > 0 ? items : [...hits];
}

// ---- Virtual window --------------------------------------------------------------------

export const rowHeight = 30;

/** The rows to render for a scroll position: those in view plus a margin on each side. */
export function windowOf(count: number, scrollTop: number, viewHeight: number, overscan = 12): { start: number; end: number } {
  const first = Math.floor(Math.max(0, scrollTop) / rowHeight);
  const shown = Math.ceil(Math.max(viewHeight, rowHeight) / rowHeight) + 1;
  return { start: Math.max(0, first - overscan), end: Math.min(count, first + shown + overscan) };
}

/** The scroll position that brings row `index` into view at the nearest edge, or null
 *  when it is already in view. */
export function scrollToShow(index: number, scrollTop: number, viewHeight: number): number | null {
  const top = index * rowHeight;
  if (top < scrollTop) return top;
  if (top + rowHeight > scrollTop + viewHeight) return top + rowHeight - viewHeight;
  return null;
}
