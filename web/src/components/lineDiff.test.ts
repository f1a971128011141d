import { describe, expect, it } from 'vitest';

import { diffCounts, foldUnchanged, lineDiff } from './lineDiff';

describe('lineDiff', () => {
  it.each([
    ['an inserted line', 'a\nb', 'a\nc\nb', [['same', 'a'], ['add', 'c'], ['same', 'b']]],
    ['a removed line', 'a\nc\nb', 'a\nb', [['same', 'a'], ['del', 'c'], ['same', 'b']]],
    ['a changed line', 'a\nx\nb', 'a\ny\nb', [['same', 'a'], ['del', 'x'], ['add', 'y'], ['same', 'b']]],
    ['from nothing', '', 'a', [['add', 'a']]],
    ['to nothing', 'a\nb', '', [['del', 'a'], ['del', 'b']]],
    ['identical texts', 'a\nb', 'a\nb', [['same', 'a'], ['same', 'b']]],
    ['a kept line between changes', 'x\nk\ny', 'p\nk\nq', [['del', 'x'], ['add', 'p'], ['same', 'k'], ['del', 'y'], ['add', 'q']]],
  ])('%s', (_name, before, after, expected) => {
    expect(lineDiff(before, after).map((r) => [r.kind, r.text])).toEqual(expected);
  });

  it('puts all deletions before all additions past the limit of changed lines', () => {
    const before = Array.from({ length: 1201 }, (_, i) => `old ${String(i)}`).join('\n');
    const after = Array.from({ length: 1201 }, (_, i) => `new ${String(i)}`).join('\n');
    const rows = lineDiff(`top\n${before}\nend`, `top\n${after}\nend`);
    expect(rows[0]).toEqual({ kind: 'same', text: 'top' });
    expect(rows.slice(1, 1202).every((r) => r.kind === 'del')).toBe(true);
    expect(rows.slice(1202, 2403).every((r) => r.kind === 'add')).toBe(true);
    expect(rows[2403]).toEqual({ kind: 'same', text: 'end' });
    expect(diffCounts(rows)).toEqual({ added: 1201, removed: 1201 });
  });
});

describe('foldUnchanged', () => {
  it('collapses identical texts into one skip row', () => {
    expect(foldUnchanged(lineDiff('a\nb\nc', 'a\nb\nc'))).toEqual([{ kind: 'skip', count: 3 }]);
  });

  it('keeps three lines of context around a change', () => {
    const before = Array.from({ length: 20 }, (_, i) => `l${String(i)}`);
    const after = [...before];
    after[10] = 'changed';
    const folded = foldUnchanged(lineDiff(before.join('\n'), after.join('\n')));
    expect(folded[0]).toEqual({ kind: 'skip', count: 7 });
    expect(folded.slice(1, 4).map((r) => ('text' in r ? r.text : ''))).toEqual(['l7', 'l8', 'l9']);
    expect(folded[4]).toEqual({ kind: 'del', text: 'l10' });
    expect(folded[5]).toEqual({ kind: 'add', text: 'changed' });
    expect(folded.at(-1)).toEqual({ kind: 'skip', count: 6 });
  });
});
