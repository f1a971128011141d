import { describe, expect, test } from 'vitest';

import type { TreeNode, VaultSearchNote, VaultSearchResult } from '../api/types';
import { applySuggestion, enterTarget, entryRows, folderRels, resultRows, savedLabel, suggestionsFor } from './searchPanel';

describe('filter word suggestions', () => {
  test.each<[string, string[]]>([
    ['$u', ['$updated:7d', '$updated:today', '$updated:>30d']],
    ['meeting $U', ['$updated:7d', '$updated:today', '$updated:>30d']],
    ['$task', ['$task:done']],
    ['$', ['$updated:7d', '$updated:today', '$updated:>30d', '$task', '$task:done', '$words:>500']],
    ['$task:done', []],
    ['$x', []],
    ['plain', []],
    ['$u ', []],
    ['a$u', []],
  ])('%j offers %j', (query, offered) => {
    expect(suggestionsFor(query).map((f) => f.text)).toEqual(offered);
  });

  test('choosing one replaces the last word and leaves a space after it', () => {
    expect(applySuggestion('plan $t', '$task')).toBe('plan $task ');
    expect(applySuggestion('$', '$words:>500')).toBe('$words:>500 ');
    expect(applySuggestion('a  b\t$up', '$updated:today')).toBe('a  b\t$updated:today ');
  });
});

function note(rel: string, lines: number, more = 0): VaultSearchNote {
  return {
    rel,
    title: rel,
    titleMatch: false,
    lines: Array.from({ length: lines }, (_, i) => ({ line: i + 1, parts: [{ text: `l${String(i + 1)}`, hit: true }], reveal: `l${String(i + 1)}` })),
    more,
  };
}

function result(...notes: VaultSearchNote[]): VaultSearchResult {
  return { notes, totalLines: 0, totalNotes: notes.length };
}

describe('result rows', () => {
  test('5 lines a note, then a more row counting hidden and unsent lines; expanded, the rest is inert', () => {
    const data = result(note('a/N.md', 8, 12));
    const folded = resultRows(data, new Set());
    expect(folded.map((r) => r.kind)).toEqual(['note', 'line', 'line', 'line', 'line', 'line', 'more']);
    expect(folded[0]).toMatchObject({ folder: 'a', count: 20 });
    expect(folded[6]).toEqual({ kind: 'more', rel: 'a/N.md', count: 15, expands: true });

    const open = resultRows(data, new Set(['a/N.md']));
    expect(open.filter((r) => r.kind === 'line')).toHaveLength(8);
    expect(open.at(-1)).toEqual({ kind: 'more', rel: 'a/N.md', count: 12, expands: false });
  });

  test('a note with every line shown has no more row, and a title-only match no count', () => {
    const rows = resultRows(result(note('A.md', 5), note('B.md', 0)), new Set());
    expect(rows.map((r) => r.kind)).toEqual(['note', 'line', 'line', 'line', 'line', 'line', 'note']);
    expect(rows[6]).toMatchObject({ count: 0, folder: '' });
  });

  test('Enter opens the selection, else the first line, not the first note', () => {
    const entries = entryRows(resultRows(result(note('T.md', 0), note('U.md', 2)), new Set()));
    expect(enterTarget(entries, -1)).toMatchObject({ kind: 'line', rel: 'U.md' });
    expect(enterTarget(entries, 0)).toMatchObject({ kind: 'note', rel: 'T.md' });
    expect(enterTarget(entryRows(resultRows(result(note('T.md', 0)), new Set())), -1)).toMatchObject({ kind: 'note' });
    expect(enterTarget([], -1)).toBeNull();
  });
});

test('folders come depth first in tree order', () => {
  const folder = (rel: string, children: TreeNode[] = []): TreeNode => ({ name: rel, rel, kind: 'folder', children, modifiedMs: 0 });
  const noteNode: TreeNode = { name: 'x.md', rel: 'x.md', kind: 'note', children: null, modifiedMs: 0 };
  expect(folderRels([folder('b', [folder('b/z'), folder('b/a')]), noteNode, folder('a')])).toEqual(['b', 'b/z', 'b/a', 'a']);
});

test('a kept search reads its query, folder and tag', () => {
  expect(savedLabel({ query: '', folder: 'Work', tag: 'todo' })).toBe('— · Work · #todo');
  expect(savedLabel({ query: 'plan', folder: null, tag: null })).toBe('plan');
});
