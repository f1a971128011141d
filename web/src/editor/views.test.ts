// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { calloutKind, calloutName, calloutViewKey } from './callouts';
import { EditorState } from '@tiptap/pm/state';
import { footnoteNumbers, footnoteTarget, footnoteViewKey, insertFootnote, placeTip } from './footnotes';
import { writeMarkdown } from './markdown';
import { freshDecorations, keptDecorations, makeEditor, roundTrip } from './testEditor';

describe('callouts', () => {
  it.each([
    ['WARNING', 'warning', 'Warning'],
    ['bug', 'caution', 'Bug'],
    ['faq', 'important', 'Faq'],
    ['whatever', 'note', 'Whatever'],
    ['Tip', 'tip', 'Tip'],
    ['BUG', 'caution', 'BUG'],
    ['dAnger', 'caution', 'DAnger'],
  ])('%s', (type, kind, name) => {
    expect(calloutKind(type)).toBe(kind);
    expect(calloutName(type)).toBe(name);
  });
  it('draws a blockquote with the marker as a callout', () => {
    const editor = makeEditor();
    roundTrip(editor, '> [!WARNING] Mind the gap');
    const quote = editor.view.dom.querySelector('blockquote');
    expect(quote?.getAttribute('data-callout')).toBe('warning');
    const label = quote?.querySelector('.callout-label');
    expect(label?.textContent).toBe('Warning');
    expect(label?.querySelector('svg path')?.getAttribute('d')).toBeTruthy();
    expect(quote?.querySelector('.callout-title')?.textContent).toBe(' Mind the gap');
    editor.destroy();
  });

  it('draws one whose first line is only the marker', () => {
    const editor = makeEditor();
    roundTrip(editor, '> [!example]\n> The body');
    const quote = editor.view.dom.querySelector('blockquote');
    expect(quote?.getAttribute('data-callout')).toBe('note');
    expect(quote?.querySelector('.callout-label')?.textContent).toBe('Example');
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

  it('keep the decorations a fresh reading gives, the marker raw only while the selection touches it', () => {
    const editor = makeEditor();
    roundTrip(editor, '> [!tip] A\n> more\n\nmiddle\n\n> [!note] B\n>\n> > [!bug] inner');
    const raw = () => [...editor.view.dom.querySelectorAll('.callout-marker-raw')].map((e) => e.textContent);
    const edits: Array<[string, () => void]> = [
      ['caret on the first marker', () => editor.commands.setTextSelection(4)],
      ['caret in the middle', () => editor.commands.setTextSelection(editor.state.doc.child(0).nodeSize + 3)],
      ['typing in the nested quote', () => editor.commands.insertContentAt(editor.state.doc.content.size - 3, 'z')],
      ['the title edited', () => editor.commands.insertContentAt(10, 'bc')],
      ['the outer marker broken', () => editor.commands.deleteRange({ from: editor.state.doc.child(0).nodeSize + editor.state.doc.child(1).nodeSize + 3, to: editor.state.doc.child(0).nodeSize + editor.state.doc.child(1).nodeSize + 4 })],
      ['select all', () => editor.commands.selectAll()],
    ];
    for (const [name, edit] of edits) {
      edit();
      expect({ name, kept: keptDecorations(editor, calloutViewKey) }).toEqual({ name, kept: freshDecorations(editor, calloutViewKey) });
      if (name === 'caret on the first marker') expect(raw()).toEqual(['[!tip]']);
      if (name === 'caret in the middle') expect(raw()).toEqual([]);
    }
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
    expect(keptDecorations(editor, footnoteViewKey)).toEqual(freshDecorations(editor, footnoteViewKey));
    editor.destroy();
  });

  it('draws numbers over hidden markers, the raw text where the caret is, through edits as a fresh reading would', () => {
    const editor = makeEditor();
    roundTrip(editor, 'A[^x] and B[^y]\n\nplain\n\n[^x]: the first\n\n[^y]: the second');
    const dom = editor.view.dom;
    const shown = () => [...dom.querySelectorAll('.footnote-num, .footnote-def')].map((e) => e.textContent);
    expect(shown()).toEqual(['1', '2', '1.', '2.']);
    expect([...dom.querySelectorAll('.footnote-hidden')].map((e) => e.textContent)).toEqual(['[^x]', '[^y]', '[^x]: ', '[^y]: ']);
    const steps: Array<[string, () => void]> = [
      ['caret on a reference', () => editor.commands.setTextSelection(3)],
      ['typing elsewhere', () => editor.commands.insertContentAt(editor.state.doc.child(0).nodeSize + 2, 'q')],
      ['caret away', () => editor.commands.setTextSelection(editor.state.doc.content.size - 2)],
      ['a new first reference renumbers', () => editor.commands.insertContentAt(1, '[^y]')],
    ];
    for (const [name, step] of steps) {
      step();
      expect({ name, kept: keptDecorations(editor, footnoteViewKey) }).toEqual({ name, kept: freshDecorations(editor, footnoteViewKey) });
    }
    // The new reference holds the caret and shows raw; the others follow the new order.
    expect(shown()).toEqual(['2', '1', '2.', '1.']);
    editor.destroy();
  });

  it('jumps with Ctrl or Cmd from a reference to the end of its definition marker and back', () => {
    const editor = makeEditor();
    roundTrip(editor, 'See[^n] here\n\n[^n]: The note\n\n[^lost]: no reference');
    const defStart = editor.state.doc.child(0).nodeSize + 1;
    expect(footnoteTarget(editor.state, 5)).toBe(defStart + '[^n]: '.length);
    expect(footnoteTarget(editor.state, defStart + 2)).toBe(4 + '[^n]'.length);
    expect(footnoteTarget(editor.state, 2)).toBeNull();
    expect(footnoteTarget(editor.state, editor.state.doc.content.size - 3)).toBeNull();
    const num = editor.view.dom.querySelector('.footnote-num');
    num?.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, ctrlKey: true, button: 0 }));
    expect(editor.state.selection.from).toBe(defStart + '[^n]: '.length);
    editor.destroy();
  });

  it('shows the definition in a tip over the hovered reference', () => {
    const editor = makeEditor();
    document.body.append(editor.view.dom);
    roundTrip(editor, 'See[^n] here\n\n[^n]: The note  \nsecond line');
    const num = editor.view.dom.querySelector('.footnote-num');
    num?.dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));
    const tip = document.querySelector('.footnote-tip');
    expect(tip?.textContent).toBe('The note');
    expect(tip?.getAttribute('data-shown')).toBe('true');
    editor.view.dom.dispatchEvent(new MouseEvent('mouseleave'));
    expect(document.querySelector('.footnote-tip')).toBeNull();
    editor.destroy();
  });

  it.each([
    ['above with room', { top: 200, bottom: 220, left: 100, width: 10 }, { left: 55, top: 144 }],
    ['6 px below without room above', { top: 30, bottom: 50, left: 100, width: 10 }, { left: 55, top: 56 }],
    ['8 px inside the left edge', { top: 200, bottom: 220, left: 0, width: 10 }, { left: 8, top: 144 }],
    ['8 px inside the right edge', { top: 200, bottom: 220, left: 790, width: 10 }, { left: 692, top: 144 }],
  ])('places the tip %s', (_name, ref, at) => {
    expect(placeTip(ref as DOMRect, { width: 100, height: 50 }, { width: 800, height: 600 })).toEqual(at);
  });
});
