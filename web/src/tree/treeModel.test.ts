import { describe, expect, test } from 'vitest';

import type { TreeNode } from '../api/types';
import {
  draggedEntries,
  emptySelection,
  keyMove,
  notesRootTarget,
  pick,
  preferItem,
  pruneSelection,
  rootTargetEnabled,
  scrollToShow,
  settleFocus,
  targetDisabled,
  targetFolder,
  visibleRels,
  visibleRows,
  windowOf,
  type Selection,
} from './treeModel';

const note = (rel: string, modifiedMs = 0): TreeNode => ({
  name: rel.slice(rel.lastIndexOf('/') + 1).replace(/\.md$/, ''),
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

// a/            (expanded)
//   a/x.md
//   a/inner/    (collapsed)
//   a/y.md
// empty/        (expanded, no children)
// b.md, c.md, d.md
const tree: TreeNode[] = [
  folder('a', [note('a/x.md', 5), folder('a/inner', [note('a/inner/z.md')]), note('a/y.md', 9)]),
  folder('empty', []),
  note('b.md', 1),
  note('c.md', 3),
  note('d.md', 2),
];
const expanded = new Set(['a', 'empty']);
const rows = visibleRows(tree, 'name', expanded);
const visible = visibleRels(rows);
const sel = (rels: string[], anchor: string | null = null): Selection => ({ selected: new Set(rels), anchor });

describe('visible rows', () => {
  test('only open folders show their children, an empty open folder a placeholder line', () => {
    expect(visible).toEqual(['a', 'a/x.md', 'a/inner', 'a/y.md', 'empty', 'b.md', 'c.md', 'd.md']);
    expect(rows.map((r) => r.depth)).toEqual([0, 1, 1, 1, 0, 1, 0, 0, 0]);
    expect(rows[5]).toEqual({ type: 'empty', folder: 'empty', depth: 1 });
  });

  test('sorted by time, folders keep their place first and notes come newest first on every level', () => {
    const byTime = visibleRels(visibleRows(tree, 'modified', expanded));
    expect(byTime).toEqual(['a', 'a/inner', 'a/y.md', 'a/x.md', 'empty', 'c.md', 'd.md', 'b.md']);
  });
});

describe('pick', () => {
  const ctx = (shown: string | null) => ({ visible, shown });

  test('a plain click empties the selection, sets the anchor and goes on to open the item', () => {
    expect(pick(sel(['b.md', 'c.md']), 'd.md', { toggle: false, range: false }, ctx(null))).toEqual({
      selected: new Set(),
      anchor: 'd.md',
      activate: true,
    });
  });

  test('Ctrl-clicking a second note while a first is shown selects both; Shift then extends from the last click', () => {
    const first = pick(emptySelection, 'c.md', { toggle: true, range: false }, ctx('b.md'));
    expect([...first.selected].sort()).toEqual(['b.md', 'c.md']);
    expect(first.anchor).toBe('c.md');
    const range = pick(first, 'a/y.md', { toggle: false, range: true }, ctx('b.md'));
    expect([...range.selected]).toEqual(['a/y.md', 'empty', 'b.md', 'c.md']);
    expect(range.anchor).toBe('c.md');
    expect(range.activate).toBe(false);
  });

  test.each([
    ['adds to a selection', sel(['b.md']), 'c.md', 'b.md', ['b.md', 'c.md']],
    ['removes from a selection', sel(['b.md', 'c.md']), 'c.md', null, ['b.md']],
    ['starts from nothing when the shown note is the clicked one', emptySelection, 'b.md', 'b.md', ['b.md']],
  ])('a toggle %s', (_what, start, rel, shown, want) => {
    expect([...pick(start, rel, { toggle: true, range: false }, ctx(shown)).selected].sort()).toEqual(want);
  });

  test('a range falls back to the shown note, then the item; an end out of view makes it a toggle', () => {
    expect([...pick(emptySelection, 'd.md', { toggle: false, range: true }, ctx('b.md')).selected]).toEqual(['b.md', 'c.md', 'd.md']);
    expect([...pick(emptySelection, 'd.md', { toggle: false, range: true }, ctx(null)).selected]).toEqual(['d.md']);
    // The anchor lies in a collapsed folder: not visible.
    const hidden = pick(sel(['c.md'], 'a/inner/z.md'), 'd.md', { toggle: false, range: true }, ctx(null));
    expect([...hidden.selected].sort()).toEqual(['c.md', 'd.md']);
  });

  test('entries that left the tree drop out of the selection', () => {
    const pruned = pruneSelection(sel(['b.md', 'gone.md'], 'b.md'), new Set(['b.md', 'c.md']));
    expect([...pruned.selected]).toEqual(['b.md']);
    const same = sel(['b.md']);
    expect(pruneSelection(same, new Set(['b.md']))).toBe(same);
  });

  test('the Tab stop stays on its item, else goes to the shown note, else to the first item', () => {
    expect(settleFocus('c.md', visible, 'b.md')).toBe('c.md');
    expect(settleFocus('gone.md', visible, 'b.md')).toBe('b.md');
    expect(settleFocus('gone.md', visible, 'a/inner/z.md')).toBe('a');
    expect(settleFocus(null, [], null)).toBeNull();
  });
});

describe('keys', () => {
  const move = (key: string, at: string, shift = false, selection: Selection = emptySelection) =>
    keyMove(key, shift, rows, at, expanded, selection);

  test.each([
    ['ArrowDown', 'a', { type: 'focus', rel: 'a/x.md' }],
    ['ArrowUp', 'empty', { type: 'focus', rel: 'a/y.md' }],
    ['ArrowDown', 'd.md', { type: 'none' }],
    ['ArrowUp', 'a', { type: 'none' }],
    ['Home', 'c.md', { type: 'focus', rel: 'a' }],
    ['End', 'a', { type: 'focus', rel: 'd.md' }],
    ['ArrowRight', 'a/inner', { type: 'expand', rel: 'a/inner' }],
    ['ArrowRight', 'a', { type: 'focus', rel: 'a/x.md' }],
    ['ArrowRight', 'empty', { type: 'none' }],
    ['ArrowRight', 'b.md', { type: 'none' }],
    ['ArrowLeft', 'a', { type: 'collapse', rel: 'a' }],
    ['ArrowLeft', 'a/y.md', { type: 'focus', rel: 'a' }],
    ['ArrowLeft', 'a/inner', { type: 'focus', rel: 'a' }],
    ['ArrowLeft', 'b.md', { type: 'none' }],
  ])('%s on %s', (key, at, want) => {
    expect(move(key, at)).toEqual(want);
  });

  test('Shift+Down takes the item into an empty selection, then extends the range from the anchor', () => {
    const first = move('ArrowDown', 'b.md', true);
    expect(first).toEqual({ type: 'extend', rel: 'c.md', selection: { selected: new Set(['b.md', 'c.md']), anchor: 'b.md' } });
    if (first.type !== 'extend') return;
    const second = move('ArrowDown', 'c.md', true, first.selection);
    expect(second.type === 'extend' && [...second.selection.selected]).toEqual(['b.md', 'c.md', 'd.md']);
    if (second.type !== 'extend') return;
    // Back up again: the range shrinks towards the anchor.
    const back = move('ArrowUp', 'd.md', true, second.selection);
    expect(back.type === 'extend' && [...back.selection.selected]).toEqual(['b.md', 'c.md']);
  });
});

describe('drag and drop', () => {
  test('the dragged entries are the reduced selection when the item is in it, else the item alone', () => {
    const selected = new Set(['a/x.md', 'a', 'c.md']);
    expect(draggedEntries('c.md', selected)).toEqual(['a', 'c.md']);
    expect(draggedEntries('d.md', selected)).toEqual(['d.md']);
  });

  test.each([
    ['a folder onto its own child folder', ['a'], folder('a/inner', []), true],
    ['a folder onto a note inside it', ['a'], note('a/x.md'), true],
    ['a folder onto itself', ['a'], folder('a', []), true],
    ['a folder onto a sibling folder', ['a'], folder('empty', []), false],
    ['a folder onto a top-level note (the root)', ['a'], note('b.md'), false],
    ['a note onto a folder', ['b.md'], folder('a', []), false],
    ['a folder whose name starts like another', ['a'], folder('ab', []), false],
  ])('%s: disabled %s', (_what, dragged, node, disabled) => {
    expect(targetDisabled(targetFolder(node), dragged)).toBe(disabled);
  });

  test('the background takes a drop only while some entry is below the top', () => {
    expect(rootTargetEnabled(['b.md', 'c.md'])).toBe(false);
    expect(rootTargetEnabled(['b.md', 'a/x.md'])).toBe(true);
  });

  test('an item under the pointer is preferred over the background', () => {
    expect(preferItem([{ id: notesRootTarget }, { id: 'a' }])).toEqual([{ id: 'a' }]);
    expect(preferItem([{ id: notesRootTarget }])).toEqual([{ id: notesRootTarget }]);
  });
});

describe('virtual window', () => {
  test('renders the rows in view with a margin and scrolls a row in at the nearest edge', () => {
    expect(windowOf(1000, 0, 300, 10)).toEqual({ start: 0, end: 21 });
    expect(windowOf(1000, 3000, 300, 10)).toEqual({ start: 90, end: 121 });
    expect(windowOf(5, 0, 300, 10)).toEqual({ start: 0, end: 5 });
    expect(scrollToShow(50, 0, 300)).toBe(50 * 30 + 30 - 300);
    expect(scrollToShow(2, 300, 300)).toBe(60);
    expect(scrollToShow(12, 300, 300)).toBeNull();
  });
});
