// @vitest-environment happy-dom
// A change is said to touch code blocks or headings exactly when it edits, makes or removes
// one; an edit in a paragraph beside them does not.
import type { Editor } from '@tiptap/core';
import type { NodeType, Node as PmNode } from '@tiptap/pm/model';
import type { Transaction } from '@tiptap/pm/state';
import { afterAll, describe, expect, it } from 'vitest';
import { changeTouches } from './changedRange';
import { loadMarkdown } from './markdown';
import { makeEditor } from './testEditor';

const note = '# Title\n\nfirst paragraph\n\n```js\nlet a = 1;\n```\n\nlast paragraph\n';

let editor: Editor | undefined;
afterAll(() => {
  editor?.destroy();
});

/** The start of the first text block holding `text`. */
function startOf(doc: PmNode, text: string): number {
  let found = -1;
  doc.descendants((node, pos) => {
    if (found < 0 && node.isTextblock && node.textContent.includes(text)) found = pos + 1;
    return found < 0;
  });
  return found;
}

const isCode = (node: PmNode) => node.type.name === 'codeBlock';
const isHeading = (node: PmNode) => node.type.name === 'heading';

describe('whether a change touched nodes of a kind', () => {
  it.each<[string, (tr: Transaction) => void, boolean, boolean]>([
    ['typing in a paragraph', (tr) => tr.insertText('x', startOf(tr.doc, 'first')), false, false],
    ['typing in the code block', (tr) => tr.insertText('x', startOf(tr.doc, 'let a')), true, false],
    ['typing in the heading', (tr) => tr.insertText('x', startOf(tr.doc, 'Title')), false, true],
    ['a paragraph made a heading', (tr) => tr.setBlockType(startOf(tr.doc, 'last'), startOf(tr.doc, 'last'), tr.doc.type.schema.nodes.heading as NodeType, { level: 2 }), false, true],
    ['the code block removed', (tr) => {
      const $at = tr.doc.resolve(startOf(tr.doc, 'let a'));
      tr.delete($at.before(), $at.after());
    }, true, false],
    ['a code block made between paragraphs', (tr) => {
      const $at = tr.doc.resolve(startOf(tr.doc, 'last'));
      tr.insert($at.before(), (tr.doc.type.schema.nodes.codeBlock as NodeType).create(null, tr.doc.type.schema.text('b')));
    }, true, false],
    ['the same text typed over itself', (tr) => {
      const at = startOf(tr.doc, 'first');
      tr.insertText('f', at, at + 1);
    }, false, false],
  ])('%s', (_name, change, code, heading) => {
    editor ??= makeEditor();
    loadMarkdown(editor, note, []);
    const tr = editor.state.tr;
    change(tr);
    expect(changeTouches(tr.before, tr.doc, isCode)).toBe(code);
    expect(changeTouches(tr.before, tr.doc, isHeading)).toBe(heading);
  });
});
