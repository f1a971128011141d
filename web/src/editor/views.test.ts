// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { calloutKind, calloutName } from './callouts';
import { EditorState } from '@tiptap/pm/state';
import { footnoteNumbers, footnoteViewKey, insertFootnote } from './footnotes';
import { writeMarkdown } from './markdown';
import { makeEditor, roundTrip } from './testEditor';

describe('callouts', () => {
  it.each([
    ['WARNING', 'warning', 'Warning'],
    ['bug', 'caution', 'Bug'],
    ['faq', 'important', 'Faq'],
    ['whatever', 'note', 'Whatever'],
    ['Tip', 'tip', 'Tip'],
  ])('%s', (type, kind, name) => {
    expect(calloutKind(type)).toBe(kind);
    expect(calloutName(type)).toBe(name);
  });
  it('draws a blockquote with the marker as a callout', () => {
    const editor = makeEditor();
    roundTrip(editor, '> [!WARNING] Mind the gap');
    const quote = editor.view.dom.querySelector('blockquote');
    expect(quote?.getAttribute('data-callout')).toBe('warning');
    expect(quote?.querySelector('.callout-label')?.textContent).toBe('Warning');
    editor.destroy();
  });
});

describe('callouts while editing', () => {
  it('follow edits: a marker typed makes one, one removed unmakes it, others stay', () => {
    const editor = makeEditor();
    roundTrip(editor, '> [!tip] A\n\nmiddle\n\n> plain');
    const kinds = () => [...editor.view.dom.querySelectorAll('blockquote')].map((q) => q.getAttribute('data-callout'));
    expect(kinds()).toEqual(['tip', null]);
    const last = editor.state.doc.content.size - 3; // inside the last quote's paragraph
    editor.commands.insertContentAt(editor.state.doc.resolve(last).start(), '[!bug] ');
    expect(kinds()).toEqual(['tip', 'caution']);
    editor.commands.insertContentAt(editor.state.doc.child(0).nodeSize + 2, 'x');
    expect(kinds()).toEqual(['tip', 'caution']);
    editor.commands.deleteRange({ from: 3, to: 4 });
    expect(kinds()).toEqual([null, 'caution']);
    editor.destroy();
  });
});

describe('footnotes', () => {
  it('numbers references before definitions and inserts the smallest free id', () => {
    const editor = makeEditor();
    roundTrip(editor, 'A[^3] b[^1]\n\n[^1]: one\n[^3]: three');
    expect([...footnoteNumbers(editor.state.doc)]).toEqual([['3', 1], ['1', 2]]);
    editor.commands.setTextSelection(2);
    insertFootnote(editor);
    const md = writeMarkdown(editor);
    expect(md.startsWith('A[^2]')).toBe(true);
    expect(md).toMatch(/\n\n\[\^2\]:/);
    // A definition block is a paragraph: its line break is written in the two-space form.
    expect(md).toContain('[^1]: one  \n[^3]: three');
    editor.destroy();
  });

  it('follows edits block by block as a fresh reading of the whole note would', () => {
    const editor = makeEditor();
    const para = (text: string) => ({ type: 'paragraph', content: [{ type: 'text', text }] });
    const textStart = (index: number) => {
      let at = 0;
      editor.state.doc.forEach((_node, offset, i) => { if (i === index) at = offset + 1; });
      return at;
    };
    const fresh = () => footnoteViewKey.getState(EditorState.create({ doc: editor.state.doc, plugins: editor.state.plugins }));
    roundTrip(editor, 'A[^a] b\n\nplain\n\nC[^b] and [^a]\n\n`[^code]` text\n\n[^a]: first\n\n[^b]: second');
    const edits: Array<[string, () => void]> = [
      ['a reference typed before the others', () => editor.commands.insertContentAt(textStart(1), '[^c] ')],
      ['the first block deleted', () => editor.commands.deleteRange({ from: 0, to: editor.state.doc.child(0).nodeSize })],
      ['two blocks joined', () => editor.commands.deleteRange({ from: textStart(1) - 2, to: textStart(1) })],
      ['a block split inside a marker', () => editor.commands.insertContentAt(textStart(0) + 2, [para('x'), para('y')])],
      ['a reference made code', () => editor.chain().setTextSelection({ from: textStart(0), to: textStart(0) + 8 }).toggleCode().run()],
      ['text typed elsewhere', () => editor.commands.insertContentAt(editor.state.doc.content.size - 1, ' more [^z]')],
    ];
    for (const [name, edit] of edits) {
      edit();
      const state = footnoteViewKey.getState(editor.state);
      expect({ name, markers: state?.markers, numbers: [...(state?.numbers ?? [])] }).toEqual({
        name,
        markers: fresh()?.markers,
        numbers: [...(fresh()?.numbers ?? [])],
      });
    }
    expect(footnoteViewKey.getState(editor.state)?.markers.length).toBeGreaterThan(3);
    editor.destroy();
  });
});
