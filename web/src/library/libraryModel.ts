// The library view's rules, apart from its components: the grid's columns and card sizes,
// which rows lie near the visible area, the folder a `dir` names, a folder's cover notes, the places the move-to dialog offers,
// the sketch drawn on a folder's back papers, and the outlines of a folder card.
import type { TreeNode } from '../api';
import { isUnder } from '../tabs/tabs';
import { displayOrder, mayMove, type TreeSort } from '../stores/vaultStore';

export const sidePadding = 24;

export interface GridMetrics {
  columns: number;
  columnWidth: number;
  gap: number;
  noteHeight: number;
  rowHeight: number;
}

/** Columns and card sizes for a view `viewWidth` wide, with or without folder cards. */
export function gridMetrics(viewWidth: number, folders: boolean): GridMetrics {
  const w = Math.max(1, viewWidth - 2 * sidePadding);
  const gap = folders ? 24 : 16;
  const fits = (c: number) => Math.floor((w + gap) / (c + gap));
  const columns = fits(200) >= 4 ? Math.max(4, fits(240)) : Math.min(3, Math.max(1, fits(160)));
  const columnWidth = Math.max(1, (w - gap * (columns - 1)) / columns);
  const noteHeight = (columnWidth * 6) / 5;
  return { columns, columnWidth, gap, noteHeight, rowHeight: folders ? noteHeight / (1 - 0.06) : noteHeight };
}

export interface RowRange {
  /** The first row, counted from 0. */
  first: number;
  /** The last row; below `first` when there is none. */
  last: number;
}

/** The rows of a grid of `rowCount` rows, `rowStep` px apart below the top padding, that lie
 *  within `marginPx` of a view `height` px high scrolled to `top`. */
export function rowsNear(top: number, height: number, rowStep: number, rowCount: number, marginPx: number): RowRange {
  if (rowCount <= 0 || rowStep <= 0) return { first: 0, last: -1 };
  const rowAt = (y: number) => Math.min(rowCount - 1, Math.max(0, Math.floor((y - sidePadding) / rowStep)));
  return { first: rowAt(top - marginPx), last: rowAt(top + height + marginPx) };
}

/** `range` widened by `px` on either side, in whole rows `rowStep` px apart, within the
 *  `rowCount` rows of the grid. */
export function widenRows(range: RowRange, px: number, rowStep: number, rowCount: number): RowRange {
  if (range.last < range.first) return range;
  const extra = Math.ceil(px / Math.max(1, rowStep));
  return { first: Math.max(0, range.first - extra), last: Math.min(rowCount - 1, range.last + extra) };
}

/** The entries of folder `dir` ("" the notes root), or null when it is no folder of the tree. */
export function folderEntries(tree: readonly TreeNode[], dir: string): TreeNode[] | null {
  if (dir === '') return [...tree];
  let level: readonly TreeNode[] = tree;
  let rel = '';
  for (const part of dir.split('/')) {
    rel = rel === '' ? part : `${rel}/${part}`;
    const folder = level.find((n) => n.kind === 'folder' && n.rel === rel);
    if (!folder) return null;
    level = folder.children ?? [];
  }
  return [...level];
}

/** Up to three notes a folder card shows: its own notes, else the first three met deeper
 *  down; the newest first. */
export function coverNotes(folder: TreeNode, sort: TreeSort): TreeNode[] {
  const children = displayOrder(folder.children ?? [], sort);
  let notes = children.filter((n) => n.kind === 'note');
  if (notes.length === 0) {
    const found: TreeNode[] = [];
    const walk = (list: readonly TreeNode[]) => {
      for (const node of displayOrder(list, sort)) {
        if (found.length >= 3) return;
        if (node.kind === 'note') found.push(node);
        else walk(node.children ?? []);
      }
    };
    walk(children);
    notes = found;
  }
  return [...notes].sort((a, b) => b.modifiedMs - a.modifiedMs).slice(0, 3);
}

export interface Destination {
  rel: string;
  label: string;
}

/** The folders entries may be moved into: the root, then every folder depth first, without
 *  the moved folders and their insides, and only where one of the entries may go; then
 *  those whose label holds the filter. */
export function moveDestinations(tree: readonly TreeNode[], entries: readonly string[], rootLabel: string, filter: string): Destination[] {
  const all: Destination[] = [{ rel: '', label: rootLabel }];
  const walk = (list: readonly TreeNode[]) => {
    for (const node of list) {
      if (node.kind !== 'folder') continue;
      all.push({ rel: node.rel, label: node.rel });
      walk(node.children ?? []);
    }
  };
  walk(tree);
  const needle = filter.trim().toLowerCase();
  return all.filter(
    (d) =>
      entries.some((rel) => mayMove(rel, d.rel)) &&
      !entries.some((rel) => d.rel !== '' && isUnder(d.rel, rel)) &&
      d.label.toLowerCase().includes(needle),
  );
}

/** The 32-bit FNV-1a hash of a text's UTF-16 code units. */
export function fnv1a(text: string): number {
  let hash = 2166136261;
  for (let i = 0; i < text.length; i++) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return hash >>> 0;
}

export interface SketchBar {
  y: number;
  width: number;
  height: number;
}

/** The bars sketched on a back paper of `pw` × `ph`: a heading, then lines; the same rel
 *  always gives the same sketch. */
export function sketchBars(rel: string, pw: number, ph: number): SketchBar[] {
  let state = fnv1a(rel) || 1;
  const draw = () => {
    state ^= state << 13;
    state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5;
    state >>>= 0;
    return (state % 1000) / 1000;
  };
  const a = pw - 24;
  const bars: SketchBar[] = [{ y: 14, width: a * (0.42 + 0.3 * draw()), height: 4 }];
  for (let y = 30; y < ph - 14; y += 8.5) {
    const short = draw() < 0.2;
    bars.push({ y, width: short ? a * (0.3 + 0.3 * draw()) : a * (0.72 + 0.28 * draw()), height: 3 });
  }
  return bars;
}

const r2 = (v: number) => String(Math.round(v * 100) / 100);

/** The back of a folder: rounded corners, its top at 6% of the height but for the tab. */
export function folderBackPath(w: number, h: number): string {
  const top = 0.06 * h;
  const c = 18;
  return [
    `M0 ${r2(c)}`,
    `Q0 0 ${r2(c)} 0`,
    `L${r2(0.4 * w - 22)} 0`,
    `C${r2(0.4 * w - 6)} 0 ${r2(0.4 * w - 2)} ${r2(top)} ${r2(0.4 * w + 14)} ${r2(top)}`,
    `L${r2(w - c)} ${r2(top)}`,
    `Q${r2(w)} ${r2(top)} ${r2(w)} ${r2(top + c)}`,
    `L${r2(w)} ${r2(h - c)}`,
    `Q${r2(w)} ${r2(h)} ${r2(w - c)} ${r2(h)}`,
    `L${r2(c)} ${r2(h)}`,
    `Q0 ${r2(h)} 0 ${r2(h - c)}`,
    'Z',
  ].join(' ');
}

/** The front sheet of a folder at lift `l` (0 at rest, 1 raised). */
export function frontSheetPath(w: number, h: number, l: number): string {
  const s = 0.03 * h * l;
  const i = -3 * l;
  const top = 0.49 * h + s;
  const step = 0.54 * h + s;
  const c = 18;
  return [
    `M${r2(i)} ${r2(top + c)}`,
    `Q${r2(i)} ${r2(top)} ${r2(i + c)} ${r2(top)}`,
    `L${r2(0.44 * w - 16)} ${r2(top)}`,
    `C${r2(0.44 * w + 6)} ${r2(top)} ${r2(0.44 * w + 6)} ${r2(step)} ${r2(0.44 * w + 26)} ${r2(step)}`,
    `L${r2(w - i - c)} ${r2(step)}`,
    `Q${r2(w - i)} ${r2(step)} ${r2(w - i)} ${r2(step + c)}`,
    `L${r2(w - i)} ${r2(h - c)}`,
    `Q${r2(w - i)} ${r2(h)} ${r2(w - i - c)} ${r2(h)}`,
    `L${r2(i + c)} ${r2(h)}`,
    `Q${r2(i)} ${r2(h)} ${r2(i)} ${r2(h - c)}`,
    'Z',
  ].join(' ');
}

/** The rels whose head text must be read: shown notes and each folder's first cover whose
 *  cached time differs from the tree's. */
export function staleHeads(wanted: readonly TreeNode[], cache: ReadonlyMap<string, { ms: number }>): string[] {
  return wanted.filter((n) => cache.get(n.rel)?.ms !== n.modifiedMs).map((n) => n.rel);
}
