// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { TextSelection } from '@tiptap/pm/state';
import { headingFoldKey, hiddenRanges, toggleHeadingFold } from './headingFold';
import { makeEditor, roundTrip } from './testEditor';

const body = '# A\n\none\n\n## B\n\ntwo\n\n# C\n\nthree';

function topLevel(editor: ReturnType<typeof makeEditor>): number[] {
  const out: number[] = [];
  editor.state.doc.forEach((_n, offset) => out.push(offset));
  return out;
}

describe('heading folding', () => {
  it('hides the blocks up to the next heading of the same level and follows edits', () => {
    const editor = makeEditor();
    roundTrip(editor, body);
    const [a] = topLevel(editor);
    editor.view.dispatch(toggleHeadingFold(editor.state, a ?? 0));
    const dom = editor.view.dom;
    expect([...dom.querySelectorAll('.fold-hidden')].map((e) => e.textContent)).toEqual(['one', 'B', 'two']);
    expect(dom.querySelector('h1')?.classList.contains('heading-folded')).toBe(true);
    expect(dom.querySelector('h1 .heading-fold')?.getAttribute('aria-expanded')).toBe('false');
    // Typing before the heading moves the fold with it.
    editor.commands.insertContentAt(0, { type: 'paragraph', content: [{ type: 'text', text: 'intro' }] });
    expect([...dom.querySelectorAll('.fold-hidden')].map((e) => e.textContent)).toEqual(['one', 'B', 'two']);
    // A heading turned into a paragraph loses its fold.
    const pos = headingFoldKey.getState(editor.state)?.folds[0] ?? -1;
    editor.commands.setTextSelection(pos + 1);
    editor.commands.setParagraph();
    expect(headingFoldKey.getState(editor.state)?.folds).toEqual([]);
    expect(dom.querySelectorAll('.fold-hidden')).toHaveLength(0);
    editor.destroy();
  });

  it('moves a selection out of hidden blocks', () => {
    const editor = makeEditor();
    roundTrip(editor, body);
    const offsets = topLevel(editor);
    editor.view.dispatch(toggleHeadingFold(editor.state, offsets[2] ?? 0));
    const inside = (offsets[3] ?? 0) + 1;
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, inside)));
    const head = editor.state.doc.nodeAt(offsets[2] ?? 0);
    expect(editor.state.selection.from).toBe((offsets[2] ?? 0) + (head?.nodeSize ?? 0) - 1);
    editor.destroy();
  });

  it('keeps one toggle on each heading through edits while nothing is folded, and a moved toggle folds its heading', () => {
    const editor = makeEditor();
    roundTrip(editor, body);
    const toggles = () => (headingFoldKey.getState(editor.state)?.decorations.find() ?? []).map((d) => d.from).sort((x, y) => x - y);
    const headings = () => {
      const out: number[] = [];
      editor.state.doc.forEach((n, offset) => { if (n.type.name === 'heading') out.push(offset + 1); });
      return out;
    };
    const edits: Array<() => void> = [
      () => editor.commands.insertContentAt(0, { type: 'paragraph', content: [{ type: 'text', text: 'intro' }] }),
      () => editor.chain().setTextSelection((topLevel(editor)[2] ?? 0) + 1).setHeading({ level: 2 }).run(),
      () => editor.chain().setTextSelection((topLevel(editor)[1] ?? 0) + 1).setParagraph().run(),
      () => editor.commands.deleteRange({ from: topLevel(editor)[3] ?? 0, to: topLevel(editor)[5] ?? 0 }),
      () => editor.commands.insertContentAt(editor.state.doc.content.size, { type: 'heading', attrs: { level: 1 }, content: [{ type: 'text', text: 'End' }] }),
    ];
    for (const edit of edits) {
      edit();
      expect(toggles()).toEqual(headings());
    }
    // The toggle drawn for the last heading folds that heading, wherever it has moved to.
    const buttons = editor.view.dom.querySelectorAll<HTMLButtonElement>('.heading-fold');
    buttons[buttons.length - 1]?.click();
    expect(headingFoldKey.getState(editor.state)?.folds).toEqual([(headings().at(-1) ?? 0) - 1]);
    editor.destroy();
  });

  it('gives headings inside quotes and lists a toggle; folding one hides the top-level blocks after its block', () => {
    const editor = makeEditor();
    roundTrip(editor, '> ## Quoted\n\nunder\n\n- ### Listed\n\nafter\n\n# Top\n\nend');
    const dom = editor.view.dom;
    expect(dom.querySelectorAll('.heading-fold')).toHaveLength(3);
    expect(dom.querySelector('blockquote h2 .heading-fold')).not.toBeNull();
    dom.querySelector<HTMLButtonElement>('blockquote h2 .heading-fold')?.click();
    expect([...dom.querySelectorAll('.fold-hidden')].map((e) => e.textContent)).toEqual(['under', 'Listed', 'after']);
    expect(dom.querySelector('blockquote h2')?.classList.contains('heading-folded')).toBe(true);
    expect(dom.querySelector('blockquote h2 .heading-fold')?.getAttribute('aria-expanded')).toBe('false');
    editor.destroy();
  });

  it('keeps the hidden blocks and toggles right through edits around and inside a fold', () => {
    const editor = makeEditor();
    roundTrip(editor, '# A\n\none\n\n## B\n\ntwo\n\n# C\n\nthree\n\n# D\n\nfour');
    editor.view.dispatch(toggleHeadingFold(editor.state, topLevel(editor)[4] ?? 0));
    const check = (name: string) => {
      const state = headingFoldKey.getState(editor.state);
      const expected: string[] = [];
      for (const [from, to] of hiddenRanges(editor.state.doc, state?.folds ?? [])) {
        editor.state.doc.nodesBetween(from, to, (n, pos) => { if (pos >= from) expected.push(n.textContent); return false; });
      }
      const hidden = [...editor.view.dom.querySelectorAll('.fold-hidden')].map((e) => e.textContent);
      const headings: number[] = [];
      editor.state.doc.descendants((n, pos) => { if (n.type.name === 'heading') headings.push(pos + 1); });
      const toggles = (state?.decorations.find(undefined, undefined, (spec: { key?: string }) => spec.key?.startsWith('fold:') === true) ?? []).map((d) => d.from).sort((x, y) => x - y);
      expect({ name, hidden, toggles }).toEqual({ name, hidden: expected, toggles: headings });
    };
    check('C folded');
    const edits: Array<[string, () => void]> = [
      ['typing before the fold', () => editor.commands.insertContentAt(2, 'x')],
      ['a block added inside the fold', () => editor.commands.insertContentAt((topLevel(editor)[5] ?? 0) + 1, 'more')],
      ['a paragraph after D made a heading', () => editor.chain().setTextSelection((topLevel(editor)[7] ?? 0) + 1).setHeading({ level: 1 }).run()],
      ['D turned into a paragraph: the fold runs on', () => editor.chain().setTextSelection((topLevel(editor)[6] ?? 0) + 1).setParagraph().run()],
      ['A folded too', () => { editor.view.dispatch(toggleHeadingFold(editor.state, 0)); }],
      ['C unfolded', () => { editor.view.dispatch(toggleHeadingFold(editor.state, topLevel(editor)[4] ?? 0)); }],
      ['the last block deleted', () => editor.commands.deleteRange({ from: topLevel(editor).at(-1) ?? 0, to: editor.state.doc.content.size })],
    ];
    for (const [name, edit] of edits) {
      edit();
      check(name);
    }
    editor.destroy();
  });
});
