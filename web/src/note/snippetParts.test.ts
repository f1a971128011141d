import { expect, test } from 'vitest';

import { markTitle, partsText, snippetParts, type SnippetPart } from './snippetParts';

const text = (t: string): SnippetPart => ({ kind: 'text', text: t });
const link = (t: string, self = false): SnippetPart => ({ kind: 'link', text: t, self });

test.each<[string, string, SnippetPart[]]>([
  // An open task linking the shown note: marker and box go, the link is a self link.
  ['  - [ ] call **Bob** about [[Projects/Beta]] soon', 'Projects/Beta.md', [text('call Bob about '), link('Beta', true), text(' soon')]],
  ['* [x] done [[beta|the plan]]', 'Projects/Beta.md', [text('done '), link('the plan', true)]],
  ['12) see [[Gamma#Goals]] and [[Projects/Beta.md]]', 'Projects/Beta.md', [text('see '), link('Gamma'), text(' and '), link('Beta', true)]],
  ['[Beta](Projects/Beta.md#Goals) vs [docs](https://example.com)', 'projects/beta.md', [link('Beta', true), text(' vs '), link('docs')]],
  ['[](Projects/Alpha%20Plan.md) ![a chart](chart.png) `code`  and  __more__', 'X.md', [link('Alpha Plan'), text(' a chart code and more')]],
  ['[a (b) [c]](Note%20(1).md) ~~gone~~', 'Note (1).md', [link('a (b) [c]', true), text(' gone')]],
  ['[not a link] (x) [[', 'X.md', [text('[not a link] (x) [[')]],
])('%j', (line, current, parts) => {
  expect(snippetParts(line, current)).toEqual(parts);
});

test('an unlinked mention marks every occurrence of the title, any case', () => {
  const parts = markTitle(snippetParts('- Beta and BETA, see [[Other]]', 'Beta.md'), 'Beta');
  expect(parts).toEqual([{ kind: 'mark', text: 'Beta' }, text(' and '), { kind: 'mark', text: 'BETA' }, text(', see '), link('Other')]);
  expect(partsText(parts)).toBe('Beta and BETA, see Other');
});
