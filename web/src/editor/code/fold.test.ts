// How many lines a fold or a collapse hides, and which lines can fold at all.
import { describe, expect, it } from 'vitest';
import { collapsedLines, lineFolds } from './fold';

describe('indentation folds', () => {
  it.each([
    ['a YAML key with three children', 'root:\n  a: 1\n  b: 2\n  c: 3\nnext: 4', [[0, 3]]],
    ['blank lines inside the run are skipped, not ended on', 'f():\n    a\n\n    b\nend', [[0, 3]]],
    ['nested runs fold on both levels', 'a\n  b\n    c\n  d', [[0, 3], [1, 1]]],
    ['a tab counts as four spaces', 'a\n\tb\n    c', [[0, 2]]],
    ['a flat block has no folds', 'a\nb\nc', []],
    ['a trailing blank line is not counted', 'a\n  b\n\n', [[0, 1]]],
  ])('%s', (_name, text, expected) => {
    const lines = text.split('\n');
    const lineOf = (offset: number) => text.slice(0, offset).split('\n').length - 1;
    expect(lineFolds(text).map((f) => [lineOf(f.lineStart), f.hidden])).toEqual(expected);
    for (const f of lineFolds(text)) expect(f.from).toBe(f.lineStart + (lines[lineOf(f.lineStart)]?.length ?? 0));
  });

  it('a collapsed block hides every line after its first', () => {
    expect(collapsedLines(Array.from({ length: 10 }, (_, i) => `line ${String(i)}`).join('\n'))).toBe(9);
    expect(collapsedLines('one line')).toBe(0);
  });
});
