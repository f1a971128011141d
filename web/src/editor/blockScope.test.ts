// @vitest-environment happy-dom
// The scoped block questions answer as the whole-rest ones did: task lists, tables, math, image
// lines and footnote definitions are read the same wherever they stand.
import type { Editor } from '@tiptap/core';
import { afterEach, describe, expect, it } from 'vitest';
import { paragraphScope, startInParagraph, taskListScope } from './blockScope';
import { loadMarkdown } from './markdown';
import { makeEditor, roundTrip } from './testEditor';

let editor: Editor | undefined;
afterEach(() => {
  editor?.destroy();
  editor = undefined;
});

describe('the scope of a block question', () => {
  it('ends a paragraph at its first empty line', () => {
    expect(paragraphScope('one\ntwo\n\nthree')).toBe('one\ntwo');
    expect(paragraphScope('one')).toBe('one');
    expect(startInParagraph('a\n$$ b\n\n$$', /\n {0,3}\$\$/)).toBe(1);
    expect(startInParagraph('a\nb\n\n$$', /\n {0,3}\$\$/)).toBe(-1);
  });

  it.each([
    ['no task item first', 'text\n- [ ] a\n', null],
    ['only blank lines', '\n  \n', null],
    ['up to an unindented line', '- [ ] a\n  more\n\n- [x] b\nafter\n- [ ] c\n', '- [ ] a\n  more\n\n- [x] b\n'],
    ['blank lines before the list kept', '\n\n- [ ] a\n# h\n', '\n\n- [ ] a\n'],
    ['nested items and indented text', '- [ ] a\n  - [ ] b\n    text\n', '- [ ] a\n  - [ ] b\n    text\n'],
    ['the whole rest when nothing ends it', '- [ ] a\n- [ ] b', '- [ ] a\n- [ ] b'],
  ])('a task list: %s', (_name, src, scope) => {
    expect(taskListScope(src)).toBe(scope);
  });
});

describe('blocks read with scoped questions', () => {
  const types = (markdown: string): string[] => {
    editor ??= makeEditor();
    loadMarkdown(editor, markdown, []);
    const out: string[] = [];
    editor.state.doc.forEach((node) => out.push(node.type.name));
    return out;
  };

  it.each([
    ['task lists between other blocks', 'intro\n\n- [ ] a\n  - [x] b\n- [ ] c\n\nend', ['paragraph', 'taskList', 'paragraph']],
    ['task lists split by a blank line and an unindented line', '- [ ] a\n\n  more\n- [ ] b\n\n\n- [x] c\ntext', ['taskList', 'taskList', 'paragraph']],
    ['a task list after a heading, before a table', '# H\n- [ ] a\n\n| a | b |\n| - | - |\n| 1 | 2 |', ['heading', 'taskList', 'table', 'paragraph']],
    ['a table right after a paragraph line', 'text\n\n| a |\n| - |\n| 1 |\n\nafter', ['paragraph', 'table', 'paragraph']],
    ['math cutting a paragraph', 'line\n$$\nx\n$$\nafter', ['paragraph', 'blockMath', 'paragraph']],
    ['an image line cutting a paragraph', 'line\n<img src="a.png" width="20">\n\nafter', ['paragraph', 'image', 'paragraph']],
    ['a footnote definition after an empty line', 'Text[^1]\n\n[^1]: The note\n\nend', ['paragraph', 'paragraph', 'paragraph']],
  ])('%s', (_name, markdown, expected) => {
    expect(types(markdown)).toEqual(expected);
  });

  it('writes a long note of mixed blocks back unchanged', () => {
    editor = makeEditor();
    // One block of each kind in the form the writer gives it, repeated.
    const block = roundTrip(editor, '# Part\n\nSome text with $x$ in it.\n\n- [ ] a task\n  - [x] done\n\n| a | b |\n| - | - |\n| 1 | 2 |\n\n$$\ny\n$$\n\n<img src="a.png" width="20">\n\nText[^1]\n\n[^1]: The note');
    const note = Array.from({ length: 200 }, () => block).join('\n\n');
    expect(roundTrip(editor, note)).toBe(note);
  });
});
