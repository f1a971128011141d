// @vitest-environment happy-dom
import { describe, expect, test } from 'vitest';

import { loadMarkdown, writeMarkdown } from '../editor/markdown';
import { makeEditor } from '../editor/testEditor';
import { rewriteEditorLinks, rewriteHref, rewriteMovedLinks } from './linkRewrites';

const rename = [{ from: 'Projects/Beta.md', to: 'Archive/Beta Final.md' }];

describe('rewriteMovedLinks', () => {
  test.each<[string, string, string]>([
    ['a note link', '[b](Projects/Beta.md)', '[b](Archive/Beta%20Final.md)'],
    // The anchor of a heading or a block stays, and so do the "./" prefix and a query.
    ['a heading anchor', '[b](Projects/Beta.md#Next%20Steps)', '[b](Archive/Beta%20Final.md#Next%20Steps)'],
    ['a block anchor', '[b](./projects/beta.md#^abc123 "title")', '[b](./Archive/Beta%20Final.md#^abc123 "title")'],
    ['a path without .md, in brackets', '[b](</Projects/Beta?x=1>)', '[b](</Archive/Beta%20Final.md?x=1>)'],
    ['wiki links of every form', '[[Projects/Beta]] [[projects/beta#Goals|the plan]] [[Projects/Beta.md]]', '[[Archive/Beta Final]] [[Archive/Beta Final#Goals|the plan]] [[Archive/Beta Final.md]]'],
    ['a bare wiki name', 'see [[Beta]] and [[beta#Top]]', 'see [[Beta Final]] and [[Beta Final#Top]]'],
    ['links elsewhere', '[x](https://e.com/Projects/Beta.md) [y](#Beta) [z](Other.md) [[Other]] [w](Projects/Beta%ZZ.md)', '[x](https://e.com/Projects/Beta.md) [y](#Beta) [z](Other.md) [[Other]] [w](Projects/Beta%ZZ.md)'],
  ])('%s', (_name, body, expected) => {
    expect(rewriteMovedLinks(body, rename, ['Archive/Beta Final.md', 'Other.md'])).toBe(expected);
  });

  test('a bare name stays when another note still carries it', () => {
    expect(rewriteMovedLinks('[[Beta]]', rename, ['Archive/Beta Final.md', 'Beta.md'])).toBe('[[Beta]]');
  });

  test('a folder move leads everything under the folder to the new place, and nothing beside it', () => {
    const moves = [{ from: 'Projects/', to: 'Old/Projects' }];
    const body = '[a](Projects/Sub/A.md#h) [[projects/Sub/A|A]] [b](Projects%20Two/B.md) [[Projects]]\n';
    expect(rewriteMovedLinks(body, moves, [])).toBe('[a](Old/Projects/Sub/A.md#h) [[Old/Projects/Sub/A|A]] [b](Projects%20Two/B.md) [[Projects]]\n');
  });

  test('the front matter stays as it is, and a text without moved links is the same text', () => {
    const text = '---\nsee: "[b](Projects/Beta.md)"\n---\n[b](Projects/Beta.md)\n';
    expect(rewriteMovedLinks(text, rename, [])).toBe('---\nsee: "[b](Projects/Beta.md)"\n---\n[b](Archive/Beta%20Final.md)\n');
    expect(rewriteMovedLinks('nothing [here](There.md)', rename, [])).toBe('nothing [here](There.md)');
  });
});

test('a rich-view href keeps its anchor', () => {
  expect(rewriteHref('Projects/Beta.md#Next%20Steps', rename)).toBe('Archive/Beta%20Final.md#Next%20Steps');
  expect(rewriteHref('Projects/Beta.md#^abc', rename)).toBe('Archive/Beta%20Final.md#^abc');
  expect(rewriteHref('Projects/Betamax.md', rename)).toBeNull();
});

test('the rich view writes the moved links with their anchors, the rest as it was', () => {
  const editor = makeEditor();
  const body = 'Read [the goals](Projects/Beta.md#Goals) and [all](Projects/Beta.md).\n\nUntouched [x](Other.md)  \nline\n';
  loadMarkdown(editor, body, ['Projects/Beta.md', 'Other.md']);
  expect(rewriteEditorLinks(editor, rename)).toBe(true);
  expect(writeMarkdown(editor)).toBe(rewriteMovedLinks(body, rename, []));
  expect(rewriteEditorLinks(editor, rename)).toBe(false);
  editor.destroy();
});
