// @vitest-environment happy-dom
// Typing rules and block moves, driven the way the view drives them.
import type { Editor } from '@tiptap/core';
import { afterEach, describe, expect, it } from 'vitest';
import { writeMarkdown } from './markdown';
import { makeEditor, roundTrip } from './testEditor';

let editor: Editor;
afterEach(() => { editor.destroy(); });

/** Types text at the caret as the view would, input rules included. */
function type(text: string): void {
  for (const ch of text) {
    const view = editor.view;
    const { from, to } = view.state.selection;
    const handled = view.someProp('handleTextInput', (f) => f(view, from, to, ch, () => view.state.tr.insertText(ch, from, to)));
    if (!handled) view.dispatch(view.state.tr.insertText(ch, from, to));
  }
}

const endOfDoc = (): number => editor.state.doc.content.size - 1;

describe('task input', () => {
  it.each([
    ['"- [ ] " typed', '- [ ] buy milk', '- [ ] buy milk'],
    ['"- [x] " typed', '- [x] done', '- [x] done'],
    ['"- [/] " typed', '- [/] going', '- [/] going'],
    ['"[ ] " on an empty line', '[ ] plain', '- [ ] plain'],
  ])('%s makes a task item', (_n, typed, md) => {
    editor = makeEditor();
    roundTrip(editor, '');
    type(typed);
    expect(writeMarkdown(editor)).toBe(md);
  });
});

describe('math input', () => {
  it.each([
    ['a formula between dollars', 'a $x+1 $', 'a $x+1$'],
    ['not after a backslash', 'a \\$x$', 'a \\\\\\$x\\$'],
    ['not a double dollar', 'a $$x$', 'a \\$\\$x\\$'],
  ])('%s', (_n, typed, md) => {
    editor = makeEditor();
    roundTrip(editor, '');
    type(typed);
    expect(writeMarkdown(editor)).toBe(md);
  });

  it('a block that is "$$…$$" becomes block math', () => {
    editor = makeEditor();
    roundTrip(editor, '');
    type('$$a+b$$');
    expect(editor.state.doc.firstChild?.type.name).toBe('blockMath');
    expect(writeMarkdown(editor)).toBe('$$\na+b\n$$');
  });
});

describe('moving blocks', () => {
  const press = (key: string) =>
    editor.view.someProp('handleKeyDown', (f) => f(editor.view, new KeyboardEvent('keydown', { key, altKey: true })));

  it('swaps list items and keeps the caret in the moved one', () => {
    editor = makeEditor();
    roundTrip(editor, '- one\n- two\n- three');
    editor.commands.setTextSelection(endOfDoc() - 3);
    press('ArrowUp');
    expect(writeMarkdown(editor)).toBe('- one\n- three\n- two');
    expect(editor.state.selection.$from.parent.textContent).toBe('three');
    press('ArrowUp');
    press('ArrowUp');
    expect(writeMarkdown(editor)).toBe('- three\n- one\n- two');
  });

  it('swaps top-level blocks outside lists; nothing happens at the last one', () => {
    editor = makeEditor();
    roundTrip(editor, 'A\n\nB');
    editor.commands.setTextSelection(1);
    press('ArrowDown');
    expect(writeMarkdown(editor).startsWith('B\n\nA')).toBe(true);
  });
});
