// @vitest-environment jsdom
import { TextSelection } from '@tiptap/pm/state';
import { describe, expect, test } from 'vitest';
import { loadMarkdown, writeMarkdown } from './markdown';
import { currentAlign, selectCellAt, setColumnAlign } from './tableTools';
import { makeEditor } from './testEditor';

const table = '| a | b | c |\n| --- | --- | --- |\n| d | e | f |\n';

describe('the table menu acts on the cell that was right-clicked', () => {
  test('a right click into another cell moves the caret there, and the alignment follows that column', () => {
    const editor = makeEditor();
    loadMarkdown(editor, table, []);
    // The caret starts in the first header cell, as after making the table.
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.near(editor.state.doc.resolve(3))));
    const cell = editor.view.dom.querySelectorAll('td')[2];
    if (!cell) throw new Error('no third cell');
    selectCellAt(cell.querySelector('p'), editor.view);
    expect(editor.state.selection.$from.parent.textContent).toBe('f');
    expect(currentAlign(editor)).toBe('left');
    setColumnAlign(editor, 'right');
    expect(writeMarkdown(editor)).toBe('| a   | b   | c    |\n| --- | --- | ---: |\n| d   | e   | f    |\n');
  });

  test('a selection already in the clicked cell is kept', () => {
    const editor = makeEditor();
    loadMarkdown(editor, '| a | b |\n| --- | --- |\n| one two | e |\n', []);
    const cell = editor.view.dom.querySelectorAll('td')[0];
    if (!cell) throw new Error('no first cell');
    const inside = editor.view.posAtDOM(cell, 0);
    const $p = editor.state.doc.resolve(inside + 1);
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, $p.start() + 4, $p.start() + 7)));
    const before = editor.state.selection;
    selectCellAt(cell, editor.view);
    expect(editor.state.selection.eq(before)).toBe(true);
  });
});
