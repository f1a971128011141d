// @vitest-environment happy-dom
// Which items the block and day menus offer for what was typed, and when they open at all.
import { describe, expect, it } from 'vitest';
import { loadMarkdown, writeMarkdown } from './markdown';
import { blockItems, dayItems, filterItems, findTrigger, itemLabel, menuItemsFor, menuPlacement, runItem } from './slashMenu';
import { makeEditor } from './testEditor';

const labels = (query: string, items = blockItems) => filterItems(items, query).map(itemLabel);

describe('filtering', () => {
  it.each([
    ['sql', ['Code block: SQL']],
    ['cod', ['Code block']],
    ['tab', ['Table']],
    ['PY', ['Code block: Python']],
    ['  divider ', ['Divider']],
    ['zzz', []],
  ])('"/%s" offers %j', (query, expected) => {
    expect(labels(query)).toEqual(expected);
  });

  it('the full list leaves the code blocks with a language out', () => {
    const all = labels('');
    expect(all).toContain('Code block');
    expect(all.some((l) => l.startsWith('Code block:'))).toBe(false);
    expect(all[0]).toBe('Link to note');
  });

  it('the day menu matches other scripts, and outside notes have no note link', () => {
    expect(labels('明天', dayItems)).toEqual(['Tomorrow']);
    expect(menuItemsFor('/', false).some((i) => i.id === 'note-link')).toBe(false);
  });
});

describe('opening', () => {
  it.each([
    ['/', { trigger: '/', query: '', offset: 0 }],
    ['see /tab', { trigger: '/', query: 'tab', offset: 4 }],
    ['a /two words', { trigger: '/', query: 'two words', offset: 2 }],
    ['and/or', null],
    ['/a-b', null],
    ['@tom', { trigger: '@', query: 'tom', offset: 0 }],
    ['mail me@home', null],
    ['x @to m', null],
  ])('%j', (before, expected) => {
    expect(findTrigger(before)).toEqual(expected);
  });

  it('goes above the caret when the window has no room below, inside the sides', () => {
    expect(menuPlacement({ left: 5, top: 100, bottom: 120 }, { width: 800, height: 600 })).toEqual({ position: { left: 12, top: 126 }, side: 'bottom' });
    expect(menuPlacement({ left: 700, top: 400, bottom: 420 }, { width: 800, height: 600 })).toEqual({ position: { left: 448, top: 106 }, side: 'top' });
  });
});

describe('running items', () => {
  const editor = makeEditor();
  const run = (id: string, text: string) => {
    loadMarkdown(editor, text, []);
    const end = editor.state.doc.content.size - 1;
    const item = [...blockItems, ...dayItems].find((i) => i.id === id);
    if (!item) throw new Error(id);
    const from = end - (text.length - text.lastIndexOf(text.includes('@') ? '@' : '/'));
    runItem(editor, item, { from, to: end }, new Date(2026, 0, 31));
    return writeMarkdown(editor);
  };

  it.each([
    ['table', '/tab', '|     |     |     |\n| --- | --- | --- |\n|     |     |     |\n|     |     |     |'],
    ['code-sql', '/sql', '```sql\n\n```'],
    ['callout', '/call', '> [!note] '],
    ['date-tomorrow', 'due @tom', 'due [2026-02-01](journal/2026-02-01.md) '],
  ])('%s', (id, text, expected) => {
    expect(run(id, text)).toBe(expected);
  });
});
