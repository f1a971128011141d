// @vitest-environment happy-dom
import { TextSelection } from '@tiptap/pm/state';
import { describe, expect, it } from 'vitest';
import { caretPosition } from './caret';
import { loadMarkdown } from './markdown';
import { makeEditor } from './testEditor';

const editor = makeEditor();

/** The caret's place after the `nth` occurrence of `text`. */
function caretAfter(markdown: string, text: string): { line: number; col: number } {
  loadMarkdown(editor, markdown, []);
  let at = -1;
  editor.state.doc.descendants((node, pos) => {
    if (at < 0 && node.isText && node.text?.includes(text)) at = pos + (node.text.indexOf(text) + text.length);
  });
  editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, at)));
  return caretPosition(editor.state);
}

describe('the caret line and column', () => {
  it.each([
    ['one\n\ntwo', 'one', 1, 4],
    ['one\n\ntwo', 'tw', 2, 3],
    ['one  \nmore\n\ntwo', 'mo', 2, 3],
    ['# Head\n\n- a\n- b\n  - c\n\nend', 'en', 5, 3],
    ['> quoted\n> lines\n\nafter', 'af', 3, 3],
  ])('%j after %j is line %i, column %i', (markdown, text, line, col) => {
    expect(caretAfter(markdown, text)).toEqual({ line, col });
  });

  it('follows a change in a block before the caret', () => {
    expect(caretAfter('one\n\ntwo\n\nthree', 'thr')).toEqual({ line: 3, col: 4 });
    editor.commands.setTextSelection(2);
    editor.commands.setHardBreak();
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, editor.state.doc.content.size - 3)));
    expect(caretPosition(editor.state)).toEqual({ line: 4, col: 4 });
  });
});
