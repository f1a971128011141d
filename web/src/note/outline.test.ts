// @vitest-environment happy-dom
// The outline read from the rich editor's own elements, and which heading a scroll makes active.
import { describe, expect, it } from 'vitest';
import { loadMarkdown } from '../editor/markdown';
import { makeEditor } from '../editor/testEditor';
import { activeIndex, keptActiveKey, outlineItems, sameOutline } from './outline';

describe('outline items', () => {
  it('lists H1–H3 with text, in order, and leaves out H4 and blank headings', () => {
    const editor = makeEditor();
    loadMarkdown(editor, '# One\n\ntext\n\n## Two **bold**\n\n#### Four\n\n### Three\n\n##  \n', []);
    const { items, elements } = outlineItems(editor.view.dom);
    expect(items).toEqual([
      { key: '0:1:One', text: 'One', level: 1 },
      { key: '1:2:Two bold', text: 'Two bold', level: 2 },
      { key: '2:3:Three', text: 'Three', level: 3 },
    ]);
    expect(elements.map((el) => el.tagName)).toEqual(['H1', 'H2', 'H3']);
    editor.destroy();
  });

  it('keeps the active key while it exists, else takes the first', () => {
    const items = [
      { key: '0:1:A', text: 'A', level: 1 as const },
      { key: '1:2:B', text: 'B', level: 2 as const },
    ];
    expect(keptActiveKey(items, '1:2:B')).toBe('1:2:B');
    expect(keptActiveKey(items, '1:2:Gone')).toBe('0:1:A');
    expect(keptActiveKey([], '0:1:A')).toBeNull();
    expect(sameOutline(items, items.map((item) => ({ ...item })))).toBe(true);
    expect(sameOutline(items, items.slice(1))).toBe(false);
  });

  it.each([
    [[300, 900, 1500], 0, 0],
    [[100, 900], 0, 0],
    [[-400, 100, 119, 121], 0, 2],
    [[-50, 100, 520], 400, 2],
  ])('headings at %j with the page at %i: item %i is active', (tops, pageTop, expected) => {
    expect(activeIndex(tops, pageTop)).toBe(expected);
  });
});
