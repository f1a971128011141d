import { describe, expect, it } from 'vitest';

import { changedBlocks } from './changedBlocks';
import { countWords, keepLineEnds, linkSignature, noteTitle, parseProperties, splitFrontMatter, urlHost } from './noteText';

describe('front matter', () => {
  it.each([
    ['LF', '---\ntitle: A\n---\nbody\n', '---\ntitle: A\n---\n'],
    ['CR LF', '---\r\ntitle: A\r\n---\r\nbody\r\n', '---\r\ntitle: A\r\n---\r\n'],
    ['after a byte-order mark', '\uFEFF---\ntitle: A\n---\nbody', '\uFEFF---\ntitle: A\n---\n'],
    ['fences with trailing blanks', '--- \t\nk: v\n---  \nbody', '--- \t\nk: v\n---  \n'],
    ['closing at the end of the text', '---\nk: v\n---', '---\nk: v\n---'],
    ['no closing fence', '---\nk: v\nbody', ''],
    ['four hyphens', '----\nk: v\n----\nbody', ''],
  ])('%s', (_name, text, frontmatter) => {
    const split = splitFrontMatter(text);
    expect(split.frontmatter).toBe(frontmatter);
    expect(split.frontmatter + split.body).toBe(text);
  });

  it('reads properties: lists as items, quotes and wiki brackets removed, inline lists kept', () => {
    const fm = '---\r\ntitle: "Plan"\r\ntags:\r\n  - one\r\n\t- [[two]]\r\nempty:\r\nsite: https://www.example.org/x\r\ninline: [a, b]\r\n-bad: x\r\n---\r\n';
    expect(parseProperties(fm)).toEqual([
      { key: 'title', value: 'Plan' },
      { key: 'tags', value: ['one', 'two'] },
      { key: 'site', value: 'https://www.example.org/x' },
      { key: 'inline', value: '[a, b]' },
    ]);
    expect(parseProperties('\uFEFF---\nk:\n- -\n- --\n---\n')).toEqual([{ key: 'k', value: ['-', '--'] }]);
  });
});

describe('note text helpers', () => {
  it.each([
    ['unchanged CR LF block', '---\nk: v\n---\n', '---\r\nk: v\r\n---\r\n', '---\r\nk: v\r\n---\r\n'],
    ['changed CR LF block', '---\nk: w\n---\n', '---\r\nk: v\r\n---\r\n', '---\r\nk: w\r\n---\r\n'],
    ['LF block', '---\nk: w\n---\n', '---\nk: v\n---\n', '---\nk: w\n---\n'],
  ])('source edits keep the line ends of the front matter: %s', (_name, next, old, kept) => {
    expect(keepLineEnds(next, old)).toBe(kept);
  });

  it('titles, words, hosts and link signatures', () => {
    expect(noteTitle({ kind: 'vault', rel: 'a/Plan.MD' })).toBe('Plan');
    expect(noteTitle({ kind: 'external', path: '/x/notes.markdown' })).toBe('notes');
    expect(countWords('  ', 'en')).toBe(0);
    expect(countWords('one two\nthree', 'en')).toBe(3);
    // Words are what whitespace of any kind separates: tabs, CR LF, no-break and ideographic spaces.
    for (const text of ['\tone\r\ntwo\u00a0three\u3000four\u2028five\ufeff', 'x', ' \n x \v\f y ', 'a\u200bb']) {
      expect({ text, words: countWords(text, 'en') }).toEqual({ text, words: text.trim().split(/\s+/).length });
    }
    expect(countWords('你好 world it’s co-op', 'zh-CN')).toBe(5);
    expect(urlHost('https://www.example.org/a')).toBe('example.org');
    expect(urlHost('example.org')).toBeNull();
    expect(linkSignature('[x](b.md) [[A|alias]] [y](a.md)')).toBe('A\na.md\nb.md');
  });

  it('changed blocks: inserted, replaced and all past the limit', () => {
    expect(changedBlocks(['a', 'b', 'c'], ['a', 'x', 'b', 'c'])).toEqual([1]);
    expect(changedBlocks(['a', 'b', 'c'], ['a', 'y', 'c'])).toEqual([1]);
    expect(changedBlocks(['a'], ['a'])).toEqual([]);
    const old = Array.from({ length: 1001 }, (_, i) => `o${String(i)}`);
    const next = Array.from({ length: 1000 }, (_, i) => `n${String(i)}`);
    expect(changedBlocks(old, next)).toHaveLength(1000);
  });
});
