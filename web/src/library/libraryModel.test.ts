import { describe, expect, it } from 'vitest';

import type { TreeNode } from '../api';
import { coverNotes, fnv1a, folderEntries, gridMetrics, moveDestinations, rowsNear, sketchBars, widenRows } from './libraryModel';

const note = (rel: string, modifiedMs = 0): TreeNode => ({ name: rel.split('/').pop()?.replace(/\.md$/, '') ?? rel, rel, kind: 'note', children: null, modifiedMs });
const folder = (rel: string, children: TreeNode[]): TreeNode => ({ name: rel.split('/').pop() ?? rel, rel, kind: 'folder', children, modifiedMs: 0 });

describe('grid', () => {
  // W is the view's width less 2 × 24 px of side padding.
  it.each([
    [900 + 48, true, 4, 24],
    [700 + 48, true, 3, 24],
    [1400 + 48, true, 5, 24],
    [700 + 48, false, 3, 16],
    [300 + 48, false, 1, 16],
    [0, true, 1, 24],
  ])('a view %i px wide (folders: %s) has %i columns with a %i px gap', (width, folders, columns, gap) => {
    const m = gridMetrics(width, folders);
    expect(m.columns).toBe(columns);
    expect(m.gap).toBe(gap);
  });

  it('gives notes a 5:6 card and folder rows 6% more room', () => {
    const m = gridMetrics(900 + 48, true);
    expect(m.columnWidth).toBe((900 - 3 * 24) / 4);
    expect(m.noteHeight).toBeCloseTo((m.columnWidth * 6) / 5, 9);
    expect(m.rowHeight).toBeCloseTo(m.noteHeight / 0.94, 9);
    expect(gridMetrics(900 + 48, false).rowHeight).toBe(gridMetrics(900 + 48, false).noteHeight);
  });
});

describe('rows near the view', () => {
  // Rows 100 px apart below 24 px of padding; a view 300 px high; a 200 px margin.
  it.each([
    [0, 10, { first: 0, last: 4 }],
    [1000, 10, { first: 7, last: 9 }],
    [1000, 100, { first: 7, last: 14 }],
    [100000, 10, { first: 9, last: 9 }],
    [0, 0, { first: 0, last: -1 }],
  ])('scrolled to %i with %i rows: %o', (top, rowCount, range) => {
    expect(rowsNear(top, 300, 100, rowCount, 200)).toEqual(range);
  });

  it('widens a range by whole rows within the grid', () => {
    expect(widenRows({ first: 3, last: 5 }, 150, 100, 10)).toEqual({ first: 1, last: 7 });
    expect(widenRows({ first: 1, last: 8 }, 300, 100, 10)).toEqual({ first: 0, last: 9 });
    expect(widenRows({ first: 0, last: -1 }, 300, 100, 10)).toEqual({ first: 0, last: -1 });
  });

  it('reaches every row beyond the first screen before the row itself comes near', () => {
    // A scroll down a tall grid, 600 px a frame, with rows within 800 px rendered and their
    // heads asked for once a row 800 px beyond those has none (the shelf renders and reads
    // further ahead, which only reaches rows earlier).
    const rowStep = 326;
    const rowCount = 200;
    const firstReached = new Map<number, number>();
    const firstNear = new Map<number, number>();
    for (let frame = 0, top = 0; top < rowCount * rowStep; frame++, top += 600) {
      const near = rowsNear(top, 1024, rowStep, rowCount, 800);
      const reached = widenRows(near, 800, rowStep, rowCount);
      for (let row = reached.first; row <= reached.last; row++) if (!firstReached.has(row)) firstReached.set(row, frame);
      for (let row = near.first; row <= near.last; row++) if (!firstNear.has(row)) firstNear.set(row, frame);
    }
    const late = [...firstNear].filter(([row, frame]) => frame > 0 && (firstReached.get(row) ?? frame) >= frame);
    expect(firstNear.size).toBe(rowCount);
    expect(late).toEqual([]);
  });
});

const tree: TreeNode[] = [
  folder('Deep', [folder('Deep/A', [note('Deep/A/one.md', 1), note('Deep/A/two.md', 5)]), folder('Deep/B', [note('Deep/B/three.md', 3), note('Deep/B/four.md', 9)])]),
  folder('Own', [note('Own/a.md', 1), note('Own/b.md', 4), note('Own/c.md', 2), note('Own/d.md', 3), folder('Own/Sub', [])]),
  folder('Empty', []),
  note('root.md'),
];

describe('folders and covers', () => {
  it('finds a folder by its rel, segment by segment', () => {
    expect(folderEntries(tree, '')?.length).toBe(4);
    expect(folderEntries(tree, 'Deep/B')?.map((n) => n.rel)).toEqual(['Deep/B/three.md', 'Deep/B/four.md']);
    expect(folderEntries(tree, 'Deep/C')).toBeNull();
    expect(folderEntries(tree, 'root.md')).toBeNull();
  });

  it('covers a folder with its own newest notes, else the first three found deeper, newest first', () => {
    const [deep, own, empty] = tree as [TreeNode, TreeNode, TreeNode];
    expect(coverNotes(own, 'name').map((n) => n.rel)).toEqual(['Own/b.md', 'Own/d.md', 'Own/c.md']);
    expect(coverNotes(deep, 'name').map((n) => n.rel)).toEqual(['Deep/A/two.md', 'Deep/B/three.md', 'Deep/A/one.md']);
    expect(coverNotes(empty, 'name')).toEqual([]);
  });
});

describe('move destinations', () => {
  const rels = (entries: string[], filter = '') => moveDestinations(tree, entries, 'Vault', filter).map((d) => d.rel);

  it('never offers a moved folder or a folder inside it', () => {
    expect(rels(['Deep'])).toEqual(['Own', 'Own/Sub', 'Empty']);
  });

  it('does not offer the folder a note is already in', () => {
    expect(rels(['root.md'])).toEqual(['Deep', 'Deep/A', 'Deep/B', 'Own', 'Own/Sub', 'Empty']);
    expect(rels(['Own/a.md'])).toEqual(['', 'Deep', 'Deep/A', 'Deep/B', 'Own/Sub', 'Empty']);
  });

  it('keeps a folder where one of several entries may go, and filters labels ignoring case', () => {
    expect(rels(['Own/a.md', 'root.md'])).toContain('');
    expect(rels(['Own/a.md'], '  deep/ ')).toEqual(['Deep/A', 'Deep/B']);
    expect(moveDestinations(tree, ['Own/a.md'], 'Vault', 'vau')).toEqual([{ rel: '', label: 'Vault' }]);
    expect(rels(['Own/a.md'], 'nothing')).toEqual([]);
  });
});

describe('sketch', () => {
  it('hashes UTF-16 code units with 32-bit FNV-1a', () => {
    expect(fnv1a('')).toBe(2166136261);
    expect(fnv1a('a')).toBe(0xe40c292c);
    expect(fnv1a('foobar')).toBe(0xbf9cf968);
  });

  it('gives one rel the same bars each time, within the paper', () => {
    const a = sketchBars('Deep/A/one.md', 200, 160);
    expect(sketchBars('Deep/A/one.md', 200, 160)).toEqual(a);
    expect(sketchBars('Deep/A/two.md', 200, 160)).not.toEqual(a);
    expect(a[0]).toMatchObject({ y: 14, height: 4 });
    expect(a.slice(1).map((b) => b.y)).toEqual([30, 38.5, 47, 55.5, 64, 72.5, 81, 89.5, 98, 106.5, 115, 123.5, 132, 140.5]);
    for (const bar of a) expect(bar.width).toBeLessThanOrEqual(176);
  });
});
