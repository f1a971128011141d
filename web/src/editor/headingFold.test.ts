// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { TextSelection } from '@tiptap/pm/state';
import { headingFoldKey, toggleHeadingFold } from './headingFold';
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
});
